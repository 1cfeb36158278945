/*
 * Builds the count label; zero or a negative count gets fixed text.
 */
#include "detections/CountLabel.h"

#include "base/Text.h"

std::string CountLabelText(int count) {
    if (count <= 0) return "No recorded detection";
    return std::to_string(count) + " detection" + Plural(count) + " recorded";
}

#include "detections/CountLabel.h"

std::string CountLabelText(int count) {
    if (count <= 0) return "No recorded detection";
    return std::to_string(count) + (count > 1 ? " detections recorded" : " detection recorded");
}

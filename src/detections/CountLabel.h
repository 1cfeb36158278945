#pragma once

#include <string>

// The "detections recorded" label for `count` active detections.
std::string CountLabelText(int count);

#pragma once

// A window rectangle in screen pixels, as the configuration file stores it.
struct CRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const CRect&) const = default;
};

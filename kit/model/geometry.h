#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace kit {

// Layout arithmetic saturates at the ends of int: the extreme sizes and spacings a skin file may give
// must never wrap around into coordinates on the other side.
inline int Saturated(int64_t value) {
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
inline int SatAdd(int a, int b) { return Saturated(int64_t{a} + b); }
inline int SatSub(int a, int b) { return Saturated(int64_t{a} - b); }
inline int SatMul(int a, int b) { return Saturated(int64_t{a} * b); }

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
};

// Left, top, right and bottom edges; right and bottom lie just outside the area.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return SatSub(right, left); }
    int Height() const { return SatSub(bottom, top); }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool operator==(const Rect&) const = default;
};

// Four spacings: margin, padding, text padding, corner and edging insets.
struct Insets {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Horizontal() const { return SatAdd(left, right); }
    int Vertical() const { return SatAdd(top, bottom); }
    bool operator==(const Insets&) const = default;
};

inline Rect Deflate(const Rect& r, const Insets& in) {
    return {SatAdd(r.left, in.left), SatAdd(r.top, in.top), SatSub(r.right, in.right), SatSub(r.bottom, in.bottom)};
}

inline Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
           a.bottom < b.bottom ? a.bottom : b.bottom};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// The view computes with window sizes and with the rectangles, spacings and corners of windows and
// images as plain ints, and keeps a picture of each window: those values, as read from a skin file,
// are clamped to this many pixels (beyond any screen; the real skin's largest is 1340), so no sum of
// a few of them overflows and no window's picture outgrows a few dozen MiB.
inline constexpr int kMaxSkinPixels = 4096;
inline int ClampSkinPixels(int value, int low = -kMaxSkinPixels) { return std::clamp(value, low, kMaxSkinPixels); }
inline Size ClampSkinSize(Size s) { return {ClampSkinPixels(s.width, 0), ClampSkinPixels(s.height, 0)}; }
inline Rect ClampSkinRect(Rect r) {
    return {ClampSkinPixels(r.left), ClampSkinPixels(r.top), ClampSkinPixels(r.right), ClampSkinPixels(r.bottom)};
}
// Spacings and corners are never negative.
inline Insets ClampSkinInsets(Insets in) {
    return {ClampSkinPixels(in.left, 0), ClampSkinPixels(in.top, 0), ClampSkinPixels(in.right, 0),
            ClampSkinPixels(in.bottom, 0)};
}

// A font's pixel size from a skin file, clamped the same way to a bound of its own: a glyph costs its size
// squared to draw and cache, and the real skin's largest font is 64 pixels.
inline constexpr int kMaxSkinFontPixels = 256;
inline int ClampSkinFontPixels(int value) { return std::clamp(value, 0, kMaxSkinFontPixels); }

// A length in scaled pixels for a display scale in percent: value * percent / 100 to the nearest whole
// number, halves away from zero (5 at 150 % is 8).
constexpr int ScaleByPercent(int value, int percent) {
    long long product = static_cast<long long>(value) * percent;
    long long half = product >= 0 ? 50 : -50;
    return static_cast<int>((product + half) / 100);
}

}  // namespace kit

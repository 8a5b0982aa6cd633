// Test helpers: pictures written as rows of characters, one per pixel.
#pragma once

#include <QImage>
#include <map>
#include <string>
#include <vector>

// Each pixel becomes the character its colour is mapped to, '?' if none.
inline std::vector<std::string> PixelMap(const QImage& image, const std::map<QRgb, char>& legend) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) {
            const auto it = legend.find(image.pixel(x, y));
            row += it == legend.end() ? '?' : it->second;
        }
        rows.push_back(row);
    }
    return rows;
}

// The pixels of one colour, as a mask.
inline std::vector<std::string> Mask(const QImage& image, QRgb colour) {
    std::vector<std::string> rows;
    for (int y = 0; y < image.height(); ++y) {
        std::string row;
        for (int x = 0; x < image.width(); ++x) row += image.pixel(x, y) == colour ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

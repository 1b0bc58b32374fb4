// Evening out the light of a photographed sheet before its ink is searched: on a phone photo
// the paper is darker on one side or under a shadow, and a fixed grey limit would take the
// dark paper for ink.
#pragma once

#include <optional>

#include "tessaro/image.h"

namespace tessaro {

// The paper's brightness around each pixel of a grey image: the brightest values of 8 x 8
// blocks, widened over 5 x 5 blocks (so that strokes of ink vanish) and smoothed.
Image paper_brightness(const Image& grey);

// The image in grey with each pixel divided by the paper's brightness there, so that paper is
// white wherever the light falls and ink stays dark.
Image flatten_light(const Image& image);

// The same, but none when the light is even, so that an evenly lit sheet is searched exactly
// as it is.
std::optional<Image> flatten_uneven_light(const Image& image);

}  // namespace tessaro

#pragma once
// Small pictures of images for the chat and the asset picker: a PNG of
// exactly 256 by 256 pixels as a "data:image/png;base64," URL. Only PNG and
// JPEG get previews. One budget for the whole process admits at most two
// decodes at once and charges each 8 bytes a pixel plus 256 KiB, so memory
// stays bounded however many previews are asked for together.

#include <cstdint>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zembrook::attachments {

inline constexpr std::uint64_t kMaxPreviewFileBytes = 67'108'864;
inline constexpr std::uint64_t kMaxPreviewPixels = 8'388'608;
inline constexpr int kPreviewSide = 256;

struct ImageDimensions {
    std::string_view type;  // "png" or "jpeg"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The dimensions a PNG (IHDR) or JPEG (its frame header) states; none for
// other bytes, a header cut short, or a zero dimension.
std::optional<ImageDimensions> read_image_dimensions(std::string_view bytes);

class ImagePreviewBudget {
public:
    ImagePreviewBudget(std::uint64_t most_active, std::uint64_t most_charged)
        : most_active_(most_active), most_charged_(most_charged) {}

    // The process's one budget: two at once, 134,742,016 bytes together.
    static ImagePreviewBudget& shared();

    static std::uint64_t charge_of(std::uint64_t width, std::uint64_t height);
    // Waits for room; "director_asset_preview_budget_invalid" for a charge
    // that could never be admitted.
    Status admit(std::uint64_t charge);
    void release(std::uint64_t charge);

    // For tests: how many are admitted and how many wait now.
    std::uint64_t active() const;
    std::uint64_t waiting() const;

private:
    mutable std::mutex lock_;  // guards the counters
    std::condition_variable released_;
    std::uint64_t active_ = 0, charged_ = 0, waiting_ = 0;
    std::uint64_t most_active_, most_charged_;
};

// A preview of the picture held in `bytes`, none when it gets none (not a
// PNG or JPEG, too large, too many pixels, refused by the decoder), or
// "director_asset_preview_encode_failed:" and the encoder's message.
Result<std::optional<std::string>> make_image_preview(std::string_view bytes, ImagePreviewBudget& budget);

}  // namespace zembrook::attachments

#include "attachments/image_preview.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <memory>

#include "base/hashing.hpp"

namespace zembrook::attachments {
namespace {

using namespace std::string_view_literals;

std::uint32_t big_endian_32(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t big_endian_16(std::string_view b, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1]));
}

std::optional<ImageDimensions> png_dimensions(std::string_view b) {
    if (b.size() < 24 || b.substr(12, 4) != "IHDR"sv) return std::nullopt;
    ImageDimensions d{"png", big_endian_32(b, 16), big_endian_32(b, 20)};
    if (d.width == 0 || d.height == 0) return std::nullopt;
    return d;
}

// Walks the markers to the first frame header (SOF0..SOF15 but DHT, JPG, DAC).
std::optional<ImageDimensions> jpeg_dimensions(std::string_view b) {
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xff) return std::nullopt;
        const unsigned char marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // no frame before the data
        const std::size_t length = big_endian_16(b, at + 2);
        if (length < 2) return std::nullopt;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (at + 9 > b.size() || length < 7) return std::nullopt;
            ImageDimensions d{"jpeg", big_endian_16(b, at + 7), big_endian_16(b, at + 5)};
            if (d.width == 0 || d.height == 0) return std::nullopt;
            return d;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

struct PixbufUnref {
    void operator()(GdkPixbuf* p) const { g_object_unref(p); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, PixbufUnref>;

struct LoaderState {
    ImageDimensions expected;
    bool mismatch = false;
};

// The decoder must see the picture the header promised: a file whose frames
// say otherwise could make it allocate past the charge.
void on_size_prepared(GdkPixbufLoader*, gint width, gint height, gpointer data) {
    auto* state = static_cast<LoaderState*>(data);
    if (width < 0 || height < 0 || static_cast<std::uint32_t>(width) != state->expected.width ||
        static_cast<std::uint32_t>(height) != state->expected.height)
        state->mismatch = true;
}

// None when the decoder refuses the picture.
PixbufPtr decode(std::string_view bytes, const ImageDimensions& dims) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(dims.type == "png" ? "png" : "jpeg", nullptr);
    if (!loader) return nullptr;
    LoaderState state{dims};
    g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &state);
    constexpr std::size_t kChunk = 65'536;
    bool ok = true;
    for (std::size_t at = 0; ok && at < bytes.size() && !state.mismatch; at += kChunk) {
        const std::size_t n = std::min(kChunk, bytes.size() - at);
        ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data() + at), n, nullptr);
    }
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    PixbufPtr pixbuf;
    if (ok && closed && !state.mismatch)
        if (GdkPixbuf* got = gdk_pixbuf_loader_get_pixbuf(loader)) pixbuf.reset(GDK_PIXBUF(g_object_ref(got)));
    g_object_unref(loader);
    return pixbuf;
}

class Admission {
public:
    Admission(ImagePreviewBudget& budget, std::uint64_t charge) : budget_(budget), charge_(charge) {}
    ~Admission() { budget_.release(charge_); }
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

private:
    ImagePreviewBudget& budget_;
    std::uint64_t charge_;
};

}  // namespace

std::optional<ImageDimensions> read_image_dimensions(std::string_view bytes) {
    if (bytes.size() >= 8 && bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n"sv) return png_dimensions(bytes);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff"sv) return jpeg_dimensions(bytes);
    return std::nullopt;
}

ImagePreviewBudget& ImagePreviewBudget::shared() {
    static ImagePreviewBudget budget(2, 134'742'016);
    return budget;
}

std::uint64_t ImagePreviewBudget::charge_of(std::uint64_t width, std::uint64_t height) {
    return width * height * 8 + 262'144;  // both at most 65,535 for JPEG, checked pixels for PNG
}

Status ImagePreviewBudget::admit(std::uint64_t charge) {
    std::unique_lock hold(lock_);
    if (most_active_ == 0 || charge > most_charged_) return fail("director_asset_preview_budget_invalid");
    ++waiting_;
    released_.wait(hold, [&] { return active_ < most_active_ && charged_ + charge <= most_charged_; });
    --waiting_;
    ++active_;
    charged_ += charge;
    return {};
}

void ImagePreviewBudget::release(std::uint64_t charge) {
    {
        std::lock_guard hold(lock_);
        --active_;
        charged_ -= charge;
    }
    released_.notify_all();
}

std::uint64_t ImagePreviewBudget::active() const {
    std::lock_guard hold(lock_);
    return active_;
}

std::uint64_t ImagePreviewBudget::waiting() const {
    std::lock_guard hold(lock_);
    return waiting_;
}

Result<std::optional<std::string>> make_image_preview(std::string_view bytes, ImagePreviewBudget& budget) {
    if (bytes.size() > kMaxPreviewFileBytes) return std::optional<std::string>{};
    auto dims = read_image_dimensions(bytes);
    if (!dims) return std::optional<std::string>{};
    const std::uint64_t pixels = static_cast<std::uint64_t>(dims->width) * dims->height;
    if (pixels > kMaxPreviewPixels) return std::optional<std::string>{};
    const std::uint64_t charge = ImagePreviewBudget::charge_of(dims->width, dims->height);
    TRY_STATUS(budget.admit(charge));
    Admission admitted(budget, charge);

    PixbufPtr decoded = decode(bytes, *dims);
    if (!decoded) return std::optional<std::string>{};
    PixbufPtr rgba(gdk_pixbuf_add_alpha(decoded.get(), FALSE, 0, 0, 0));
    if (!rgba) return fail("director_asset_preview_encode_failed:out of memory");
    PixbufPtr scaled(gdk_pixbuf_scale_simple(rgba.get(), kPreviewSide, kPreviewSide, GDK_INTERP_TILES));
    if (!scaled) return fail("director_asset_preview_encode_failed:out of memory");
    gchar* png = nullptr;
    gsize png_size = 0;
    GError* error = nullptr;
    if (!gdk_pixbuf_save_to_buffer(scaled.get(), &png, &png_size, "png", &error, nullptr)) {
        std::string message = error ? error->message : "unknown";
        if (error) g_error_free(error);
        return fail("director_asset_preview_encode_failed:" + message);
    }
    std::string url = "data:image/png;base64," + base64_encode(std::string_view(png, png_size));
    g_free(png);
    return std::optional<std::string>(std::move(url));
}

}  // namespace zembrook::attachments

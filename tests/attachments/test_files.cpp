#include "test_files.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace zembrook::test {
namespace {

std::string encoded(int width, int height, const char* type) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

}  // namespace

std::string png_bytes(int width, int height) { return encoded(width, height, "png"); }

std::string jpeg_bytes(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "jpeg", nullptr, nullptr);
    std::string bytes(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

std::string gif_bytes(std::size_t size) {
    // A 1 by 1 GIF: header, screen, one-colour table, image, end.
    static const unsigned char kGif[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x2c, 0, 0, 0, 0, 1, 0,
        1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3b};
    return padded(std::string(reinterpret_cast<const char*>(kGif), sizeof kGif), size);
}

std::string padded(std::string bytes, std::size_t size) {
    if (bytes.size() < size) bytes.resize(size, '\0');
    return bytes;
}

}  // namespace zembrook::test

// Build tool: writes the product logo at one size of the desktop's icon theme.
// Usage: scale_icon <source.png> <size> <output.png>

#include <cstdio>
#include <cstdlib>

#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <source.png> <size> <output.png>\n", argv[0]);
        return 2;
    }
    int size = std::atoi(argv[2]);
    if (size <= 0 || size > 1024) {
        std::fprintf(stderr, "scale_icon: %s is no icon size\n", argv[2]);
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* source = gdk_pixbuf_new_from_file(argv[1], &error);
    if (source == nullptr) {
        std::fprintf(stderr, "scale_icon: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_HYPER);
    g_object_unref(source);
    gboolean saved = scaled != nullptr && gdk_pixbuf_save(scaled, argv[3], "png", &error, nullptr);
    if (scaled) g_object_unref(scaled);
    if (!saved) {
        std::fprintf(stderr, "scale_icon: %s\n", error ? error->message : "cannot scale the picture");
        if (error) g_error_free(error);
        return 1;
    }
    return 0;
}

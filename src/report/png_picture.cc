/*
 * Parses the SVG from memory, draws it on a cairo image surface and saves that as a PNG, which is
 * tried only when the drawing succeeded. Handle, surface and context are released on both
 * outcomes.
 */
#include "report/png_picture.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

namespace korvel {

std::string write_png(const std::string& svg, const std::string& path) {
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (handle == nullptr) {
    std::string why = error != nullptr ? error->message : "the picture is not SVG";
    if (error != nullptr) g_error_free(error);
    return why;
  }
  gdouble width = 0;
  gdouble height = 0;
  // A picture without a size in pixels, such as one sized in percent, is drawn at 1280 by 800.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    width = 1280;
    height = 800;
  }
  // Rounded up so a fractional edge is not cut: 100.2 gives 101 pixels.
  cairo_surface_t* surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
  cairo_t* cr = cairo_create(surface);
  const RsvgRectangle viewport{0, 0, width, height};
  std::string result;
  if (!rsvg_handle_render_document(handle, cr, &viewport, &error)) {
    result = error != nullptr ? error->message : "the picture could not be drawn";
    if (error != nullptr) g_error_free(error);
  }
  cairo_destroy(cr);
  if (result.empty() && cairo_surface_write_to_png(surface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
    result = "cannot be written";
  }
  cairo_surface_destroy(surface);
  g_object_unref(handle);
  return result;
}

}  // namespace korvel

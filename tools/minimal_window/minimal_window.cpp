// The least a window program can do: open an SDL window, draw one line of text with Cairo and
// Pango into its surface, present it once and exit. The start-up benchmark's baseline.
#include <SDL2/SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdio>

int main()
{
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "Error: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("minimal-window", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 1280, 800, 0);
    SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
    if (!target) {
        std::fprintf(stderr, "Error: cannot open a window: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    // Cairo paints straight into the window's pixels when their layout matches ARGB32.
    SDL_Surface* canvas = target->format->format == SDL_PIXELFORMAT_ARGB8888 || target->format->format == SDL_PIXELFORMAT_RGB888
        ? target
        : SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_LockSurface(canvas);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(canvas->pixels),
        CAIRO_FORMAT_ARGB32, canvas->w, canvas->h, canvas->pitch);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.98);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 11");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, "Home — 30 items", -1);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_move_to(cr, 24, 24);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    SDL_UnlockSurface(canvas);
    if (canvas != target) {
        SDL_BlitSurface(canvas, nullptr, target, nullptr);
        SDL_FreeSurface(canvas);
    }
    SDL_UpdateWindowSurface(window);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

// The save pipeline's libvips contender, a program of its own so that the
// other contenders (ours among them) do not load libvips and its libraries:
// that costs every process that links them some 60 ms and 20 MB before main.
// vips_crop, vips_affine (0.9 0 0 0.9, bilinear), vips_conv with the
// integer sharpening mask and vips_tiffsave, sequential access.
//
// Usage: ImfFileSavePipelineVips IN OUT WORKERS EDGE

#include <vips/vips.h>

#include <cstdlib>
#include <initializer_list>

int main(int argc, char** argv)
{
    if (argc != 5 || VIPS_INIT(argv[0]) != 0)
        return 1;
    int const workers = std::atoi(argv[3]), edge = std::atoi(argv[4]);
    vips_concurrency_set(workers);
    VipsImage* mask = vips_image_new_matrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 16.0, -1.0, -1.0, -1.0, -1.0);
    vips_image_set_double(mask, "scale", 8.0);
    VipsImage *t0 = nullptr, *t1 = nullptr, *t2 = nullptr, *t3 = nullptr;
    bool const ok =
        (t0 = vips_image_new_from_file(argv[1], "access", VIPS_ACCESS_SEQUENTIAL, NULL)) != nullptr &&
        vips_crop(t0, &t1, edge, edge, t0->Xsize - 2 * edge, t0->Ysize - 2 * edge, NULL) == 0 &&
        vips_affine(t1, &t2, 0.9, 0.0, 0.0, 0.9, "interpolate", vips_interpolate_bilinear_static(), NULL) == 0 &&
        vips_conv(t2, &t3, mask, "precision", VIPS_PRECISION_INTEGER, NULL) == 0 &&
        vips_tiffsave(t3, argv[2], NULL) == 0;
    for (VipsImage* i : {t3, t2, t1, t0, mask})
        if (i)
            g_object_unref(i);
    return ok ? 0 : 1;
}

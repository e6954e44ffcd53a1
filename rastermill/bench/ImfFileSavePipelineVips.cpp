// The save pipeline's libvips contender, a program of its own so that the
// other contenders (ours among them) do not load libvips and its libraries:
// that costs every process that links them some 60 ms and 20 MB before main.
// vips_crop, vips_affine (0.9 0 0 0.9, bilinear), vips_conv with the
// integer sharpening mask and vips_tiffsave, sequential access. With "sync"
// the saved file and then its folder are synced to the disk, as ours does
// before it tells of a save: the same durability, the same measure.
//
// Usage: ImfFileSavePipelineVips IN OUT WORKERS EDGE [sync]

#include <vips/vips.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// fsync of what path names, opened with flags; false when it fails.
bool Synced(char const* path, int flags)
{
    int const fd = ::open(path, flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv)
{
    bool const sync = argc == 6 && std::strcmp(argv[5], "sync") == 0;
    if ((argc != 5 && !sync) || VIPS_INIT(argv[0]) != 0)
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
    if (ok && sync) {
        std::string const out = argv[2];
        size_t const slash = out.find_last_of('/');
        std::string const folder = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
        if (!Synced(out.c_str(), 0) || !Synced(folder.c_str(), O_DIRECTORY))
            return 1;
    }
    return ok ? 0 : 1;
}

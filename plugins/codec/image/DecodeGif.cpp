/*
 * Decodes the first frame of a GIF onto a white picture the size of the logical screen. DecodeGif
 * opens the file through a memory reader and walks the records, remembering the transparent index
 * from graphics control extensions, until an image record hands over to ReadFirstImage. That reads
 * one line at a time and PaintRow places it. The giflib handle is owned by a unique_ptr, so it is
 * closed on failure as well.
 */
#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace vxcodec {

namespace {

struct Reader {
    std::span<const uint8_t> data;
    size_t at = 0;
};

// Near the end it returns fewer bytes than wanted, which giflib takes as a read error. The
// position never passes the data's size, so the subtraction cannot wrap.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), reader->data.size() - reader->at);
    std::memcpy(out, reader->data.data() + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Clips the line to the screen, since a frame may stick out of it. Transparent pixels and indices
// beyond the colour map are skipped and so stay white.
void PaintRow(Picture& picture, const GifImageDesc& desc, const ColorMapObject& map, int transparent, int row,
              const std::vector<GifPixelType>& line) {
    const int sy = desc.Top + row;
    if (sy < 0 || static_cast<uint32_t>(sy) >= picture.height)
        return;
    for (int x = 0; x < desc.Width; ++x) {
        const int sx = desc.Left + x;
        const int index = line[static_cast<size_t>(x)];
        if (sx < 0 || static_cast<uint32_t>(sx) >= picture.width || index == transparent ||
            index >= map.ColorCount)
            continue;
        uint8_t* out = &picture.rgb[(static_cast<size_t>(sy) * picture.width + static_cast<size_t>(sx)) * 3];
        out[0] = map.Colors[index].Red;
        out[1] = map.Colors[index].Green;
        out[2] = map.Colors[index].Blue;
    }
}

// The first image's rows, read line by line (never the whole file at once, so
// that a frame claiming a huge size costs nothing before it is refused).
Picture ReadFirstImage(GifFileType* gif, int transparent) {
    if (DGifGetImageDesc(gif) != GIF_OK)
        Fail(VPENGINE_E_BADDATA);
    const GifImageDesc desc = gif->Image;
    // The frame's size is checked separately from the screen's, because it sets the length of the
    // line buffer and the number of rows read.
    CheckPictureSize(static_cast<uint64_t>(std::max(desc.Width, 0)),
                     static_cast<uint64_t>(std::max(desc.Height, 0)));
    // A frame's own colour map takes precedence over the one shared by the file.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map)
        Fail(VPENGINE_E_BADDATA);
    Picture picture;
    picture.width = static_cast<uint32_t>(gif->SWidth);
    picture.height = static_cast<uint32_t>(gif->SHeight);
    picture.rgb.assign(static_cast<size_t>(picture.width) * picture.height * 3, 255);
    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    // Interlaced images come in four passes.
    static constexpr int kStart[] = {0, 4, 2, 1};
    static constexpr int kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0, step = desc.Interlace ? kStep[pass] : 1;
        // The lines arrive in stored order and row says where each belongs: an interlaced frame of
        // 10 rows brings 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (int row = start; row < desc.Height; row += step) {
            if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK)
                Fail(VPENGINE_E_BADDATA);
            PaintRow(picture, desc, *map, transparent, row, line);
        }
    }
    return picture;
}

} // namespace

// The first frame, placed on the logical screen; the screen outside the frame
// and transparent pixels are white.
Picture DecodeGif(std::span<const uint8_t> file) {
    // giflib keeps a pointer to this reader, so it is declared before the handle and therefore
    // outlives it.
    Reader reader{file};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, ReadFromMemory, &error));
    if (!gif)
        Fail(VPENGINE_E_BADDATA);
    CheckPictureSize(static_cast<uint64_t>(std::max(gif->SWidth, 0)),
                     static_cast<uint64_t>(std::max(gif->SHeight, 0)));
    // This value matches no pixel index, so all pixels are opaque unless an extension before the
    // image names a transparent one.
    int transparent = NO_TRANSPARENT_COLOR;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif.get(), &type) == GIF_OK) {
        if (type == IMAGE_DESC_RECORD_TYPE)
            return ReadFirstImage(gif.get(), transparent);
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type != EXTENSION_RECORD_TYPE)
            continue;
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK)
            Fail(VPENGINE_E_BADDATA);
        GraphicsControlBlock gcb{};
        // The first byte of a block is its length, and a graphics control block needs 4 bytes
        // after it.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
            DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
            transparent = gcb.TransparentColor;
        // The remaining sub-blocks must be read up to the null that ends them, or the next record
        // type would be taken from the middle of the extension.
        while (block)
            if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK)
                Fail(VPENGINE_E_BADDATA);
    }
    // Reached when the records end, or can no longer be read, before any image was found.
    Fail(VPENGINE_E_BADDATA);
}

} // namespace vxcodec

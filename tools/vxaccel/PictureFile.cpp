/*
 * Decodes a JPEG, PNG or GIF held in memory into rows of 8-bit RGB, or says why it will not.
 * ReadPicture picks the decoder by the file's first bytes, and each decoder checks the picture's
 * size before it allocates the pixels. Pictures that plain RGB cannot stand for, such as animated
 * or transparent ones, are turned down with a reason. libjpeg and libpng report errors by a long
 * jump, so the functions that catch one keep objects with destructors in their callers' frames.
 */
#include "tools/vxaccel/PictureFile.h"

// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace vxaccel {

namespace {

PictureRead Keep(std::string why) {
    return {{}, std::move(why)};
}

// Refuses an empty side as well as a large one. The product is taken in 64 bits, so the 32-bit
// sides the decoders pass cannot make it wrap around to a small number.
bool SizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
           width * height <= kMaxPicturePixels;
}

// --- JPEG ------------------------------------------------------------------------------------------

struct JpegErrors {
    // Stays the first member: libjpeg knows only this part, and JpegFailed casts its address back
    // to the whole struct.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg does not expect its error handler to return, so control goes back to the setjmp in
// DecodeJpeg.
[[noreturn]] void JpegFailed(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void JpegQuiet(j_common_ptr, int) {}

// Decodes into `picture` (whose storage lives in the caller's frame, beyond the long jump's reach);
// false when libjpeg gave up.
bool DecodeJpeg(std::string_view file, RgbPicture& picture, std::vector<std::uint8_t>& row) {
    // Zeroed, so that the destroy call after a jump finds no memory manager and does nothing if
    // the error came while the decoder was still being created.
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JpegFailed;
    errors.base.emit_message = JpegQuiet;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()),
                 static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    // CMYK pictures come out as CMYK only; an Adobe marker means the inks are stored inverted.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Fills in the output size before decompression starts, so an oversized picture is refused
    // before the buffers are made.
    jpeg_calc_output_dimensions(&cinfo);
    if (!SizeAllowed(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    picture.width = cinfo.output_width;
    picture.height = cinfo.output_height;
    picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
    row.resize(std::size_t{picture.width} * 4);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Worked out before the read, which moves output_scanline on.
        std::uint8_t* out = &picture.rgb[std::size_t{cinfo.output_scanline} * picture.width * 3];
        JSAMPROW target = cmyk ? row.data() : out;
        jpeg_read_scanlines(&cinfo, &target, 1);
        for (std::uint32_t x = 0; cmyk && x < picture.width; ++x) {
            const std::uint8_t* in = &row[std::size_t{x} * 4];
            // Both branches yield 255 minus the ink, that is, the light let through. Ink and black
            // of 55 each become 200, and (200 * 200 + 127) / 255 gives 157; the 127 rounds to the
            // nearest value. With the Adobe marker the bytes are already 200.
            const unsigned black = cinfo.saw_Adobe_marker ? in[3] : 255u - in[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned ink = cinfo.saw_Adobe_marker ? in[c] : 255u - in[c];
                out[x * 3 + static_cast<unsigned>(c)] = static_cast<std::uint8_t>((ink * black + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

PictureRead ReadJpeg(std::string_view file) {
    PictureRead read;
    // Lives here rather than in DecodeJpeg, so a long jump does not skip its destructor.
    std::vector<std::uint8_t> row;
    if (!DecodeJpeg(file, read.picture, row)) {
        return Keep("a JPEG that does not decode or is too large");
    }
    return read;
}

// --- PNG -------------------------------------------------------------------------------------------

struct PngSource {
    std::string_view data;
    // Never passes data.size(), so the subtraction in PngRead cannot wrap.
    std::size_t at = 0;
};

void PngRead(png_structp png, png_bytep out, std::size_t wanted) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (wanted > source->data.size() - source->at) {
        png_error(png, "short file");
    }
    std::memcpy(out, source->data.data() + source->at, wanted);
    source->at += wanted;
}

// Jumps to the setjmp made last on this struct. PngHeader and PngRows each make their own, because
// a jump into a function that has already returned is undefined.
[[noreturn]] void PngFailed(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void PngQuiet(png_structp, png_const_charp) {}

// Reads the header and sets the transformations to 8-bit RGBA; samples are taken as sRGB, as
// browsers show them (no gamma is applied: libpng would take 16-bit samples without a gAMA chunk as
// linear). False on a libpng error.
bool PngHeader(png_structp png, png_infop info, png_uint_32& width, png_uint_32& height) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    // Palettes, low-depth greys and transparency chunks are expanded, 16-bit samples are scaled to
    // 8, grey becomes RGB, and pixels without alpha get 255. Each pixel thus takes the four bytes
    // ReadPng allots, provided png_read_update_info comes after these calls.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return true;
}

bool PngRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_image(png, rows);
    return true;
}

struct PngReadStruct {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFailed, PngQuiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Runs on every way out of ReadPng and copes with either pointer being null.
    ~PngReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
};

PictureRead ReadPng(std::string_view file) {
    PngReadStruct read;
    // A null info covers both failures, since it is also null when png is. Running out of memory
    // says nothing about the file, so it throws instead of giving a reason.
    if (!read.info) {
        throw std::bad_alloc();
    }
    PngSource source{file};
    png_set_read_fn(read.png, &source, PngRead);
    png_uint_32 width = 0, height = 0;
    if (!PngHeader(read.png, read.info, width, height) || !SizeAllowed(width, height)) {
        return Keep("a PNG that does not decode or is too large");
    }
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) {
        rows[y] = &rgba[std::size_t{y} * width * 4];
    }
    if (!PngRows(read.png, rows.data())) {
        return Keep("a PNG that does not decode");
    }
    PictureRead out;
    out.picture.width = width;
    out.picture.height = height;
    std::vector<std::uint8_t>& rgb = rgba; // compacted in place: pixel i moves from 4i to 3i
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        if (rgba[i * 4 + 3] != 255) {
            return Keep("a PNG with transparent pixels");
        }
        // Going upwards, a write never reaches a pixel still to be read: pixel 1 moves from bytes
        // 4-6 to 3-5, and pixel 2 starts at 8. Source and target can overlap, hence memmove.
        std::memmove(&rgb[i * 3], &rgba[i * 4], 3);
    }
    rgb.resize(std::size_t{width} * height * 3);
    out.picture.rgb = std::move(rgb);
    return out;
}

// --- GIF -------------------------------------------------------------------------------------------

struct GifSource {
    std::string_view data;
    std::size_t at = 0;
};

int GifRead(GifFileType* gif, GifByteType* out, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // A negative count becomes 0 before the cast, which would otherwise make it huge. At the end
    // of the data fewer bytes are returned than wanted, which giflib takes as a read error.
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(wanted, 0)), source->data.size() - source->at);
    std::memcpy(out, source->data.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first frame, when it covers the whole screen with opaque pixels; the frame's pixels are
// read line by line (never the whole file at once, so a frame claiming a huge size is refused
// before it costs anything). Then the rest of the file is looked through for a second frame.
PictureRead ReadGif(std::string_view file) {
    // Declared before the decoder, which keeps a pointer to it, and so destroyed after it.
    GifSource source{file};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, GifRead, &error));
    if (!gif) {
        return Keep("a GIF that does not open");
    }
    // Matches no pixel, since pixel indices are not negative.
    int transparent = NO_TRANSPARENT_COLOR;
    PictureRead out;
    bool haveFrame = false;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif.get(), &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) != GIF_OK) {
                return Keep("a GIF that does not decode");
            }
            GraphicsControlBlock control{};
            // The first byte of a block is its length, checked before the fields are read. A
            // control block applies to the frame after it, so those behind the first frame are
            // ignored.
            if (!haveFrame && code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 &&
                DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) {
                transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be read up to the null before giflib can find the next
            // record.
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) != GIF_OK) {
                    return Keep("a GIF that does not decode");
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            continue;
        }
        if (haveFrame) {
            return Keep("an animated GIF");
        }
        if (DGifGetImageDesc(gif.get()) != GIF_OK) {
            return Keep("a GIF that does not decode");
        }
        const GifImageDesc frame = gif->Image;
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        // Negative sides count as 0 and are refused. The next check makes the frame equal to the
        // screen, so this limit holds for the frame too.
        if (!SizeAllowed(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                         static_cast<std::uint64_t>(std::max(gif->SHeight, 0))) ||
            !map) {
            return Keep("a GIF that is too large or has no colours");
        }
        if (frame.Left != 0 || frame.Top != 0 || frame.Width != gif->SWidth || frame.Height != gif->SHeight) {
            return Keep("a GIF whose frame leaves part of the picture transparent");
        }
        RgbPicture& picture = out.picture;
        picture.width = static_cast<std::uint32_t>(frame.Width);
        picture.height = static_cast<std::uint32_t>(frame.Height);
        picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
        std::vector<GifPixelType> line(picture.width);
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        // Interlaced lines come in four passes. With a height of 10 they fill rows 0 and 8, then
        // 4, then 2 and 6, then 1, 3, 5, 7 and 9.
        for (int pass = 0; pass < (frame.Interlace ? 4 : 1); ++pass) {
            const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
            for (int y = start; y < frame.Height; y += step) {
                if (DGifGetLine(gif.get(), line.data(), frame.Width) != GIF_OK) {
                    return Keep("a GIF that does not decode");
                }
                for (std::uint32_t x = 0; x < picture.width; ++x) {
                    const int index = line[x];
                    // A transparent colour that is declared but not used by a pixel does no harm.
                    if (index == transparent) {
                        return Keep("a GIF with transparent pixels");
                    }
                    // An index beyond the colour map is shown as black: with 16 colours, index 20
                    // has no entry.
                    const GifColorType colour =
                        index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                    std::uint8_t* px = &picture.rgb[(std::size_t(y) * picture.width + x) * 3];
                    px[0] = colour.Red, px[1] = colour.Green, px[2] = colour.Blue;
                }
            }
        }
        haveFrame = true;
    }
    // The loop ends at the terminator or at a record that cannot be read, and whether a frame was
    // read decides the result in both cases.
    if (!haveFrame) {
        return Keep("a GIF without a frame");
    }
    return out;
}

bool StartsWith(std::string_view file, std::string_view signature) {
    // substr stops at the file's end, so a file shorter than the signature simply compares
    // unequal.
    return file.substr(0, signature.size()) == signature;
}

} // namespace

PictureRead ReadPicture(std::string_view file) {
    if (StartsWith(file, "\xFF\xD8\xFF")) {
        return ReadJpeg(file);
    }
    if (StartsWith(file, "\x89PNG\r\n\x1A\n")) {
        return ReadPng(file);
    }
    if (StartsWith(file, "GIF87a") || StartsWith(file, "GIF89a")) {
        return ReadGif(file);
    }
    return Keep("not a JPEG, PNG or GIF");
}

} // namespace vxaccel

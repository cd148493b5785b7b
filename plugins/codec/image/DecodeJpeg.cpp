#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

namespace vxcodec {

namespace {

// libjpeg reports errors by calling error_exit, which must not return.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void OnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr, int) {}

// libjpeg gives CMYK (and YCCK) pictures only as CMYK. Files that carry an
// Adobe marker store the inks inverted, as Photoshop writes them.
void CmykToRgb(const uint8_t* cmyk, uint8_t* rgb, uint32_t width, bool inverted) {
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgb[c] = static_cast<uint8_t>((ink * k + 127) / 255);
        }
    }
}

} // namespace

Picture DecodeJpeg(std::span<const uint8_t> file) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Silent;
    Picture picture;
    std::vector<uint8_t> cmykRow;
    // The jump comes back from libjpeg's own frames only; the picture and the
    // row live in this frame and are released by the exception that follows.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        Fail(VPENGINE_E_BADDATA);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(&cinfo);
    if (cinfo.output_width < 1 || cinfo.output_height < 1 || cinfo.output_width > kMaxSide ||
        cinfo.output_height > kMaxSide ||
        static_cast<uint64_t>(cinfo.output_width) * cinfo.output_height > kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        Fail(VPENGINE_E_BADDATA);
    }
    picture.width = cinfo.output_width;
    picture.height = cinfo.output_height;
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    if (cmyk)
        cmykRow.resize(static_cast<size_t>(picture.width) * 4);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* out = picture.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * picture.width * 3;
        JSAMPROW row = cmyk ? cmykRow.data() : out;
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk)
            CmykToRgb(cmykRow.data(), out, picture.width, cinfo.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return picture;
}

} // namespace vxcodec

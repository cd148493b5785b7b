#include "plugins/codec/image/Picture.h"

#include "interfaces/VPEngineErrors.h"
#include "plugins/codec/common/EngineError.h"

// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>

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

} // namespace

Picture DecodeJpeg(std::span<const uint8_t> file) {
    jpeg_decompress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnError;
    errors.base.emit_message = Silent;
    Picture picture;
    // The jump comes back from libjpeg's own frames only; the picture lives in
    // this frame and is released by the exception that follows.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        Fail(VPENGINE_E_BADDATA);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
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
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = picture.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return picture;
}

} // namespace vxcodec

/*
 * Builds repeatable HTML-like bodies of exact length, so runs compare on identical bytes.
 */
#include "bench/BenchSupport.h"

namespace vxbench {

std::string HtmlText(size_t n) {
    std::string text = "<html><head><title>Catalogue</title></head><body><ul>\n";
    for (size_t i = 0; text.size() < n; ++i)
        text += "<li class=\"item\"><a href=\"/item/" + std::to_string(i * 7919 % 100000) + "\">item " +
                std::to_string(i * 104729 % 1000) + "</a></li>\n";
    // The last item usually overshoots n; the cut makes the length exact, even mid-tag.
    text.resize(n);
    return text;
}

std::vector<uint8_t> HtmlBytes(size_t n) {
    const std::string text = HtmlText(n);
    return {text.begin(), text.end()};
}

} // namespace vxbench

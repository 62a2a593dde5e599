// The markup minifier's pieces that tests reach directly.
#pragma once

#include <cstddef>

namespace dorvane {

// Copies the N-byte tag TAG to DST with its whitespace normalised outside quoted attribute
// values; returns the bytes written. TAG[N] must be readable: whitespace before a "/" or ">"
// that follows the span is dropped too. READABLE (at least N) bytes from TAG on may be read
// ahead, and as many written from DST on: a tag inside a longer text is then scanned and copied
// sixteen bytes at a time.
size_t normalise_tag(const char* tag, size_t n, char* dst, size_t readable);

// What the markup minifier does with the text of inline scripts: keeps it as written, or runs
// the code among it through the script token pass.
enum class InlineScripts { kept, minified };

// Minifies the whole NUL-terminated document SRC into DST and appends a NUL; returns the bytes
// written before it.
size_t minify_document(const char* src, char* dst, InlineScripts scripts);

// The pass's two copies: the one for any processor, which reads tags through the kernel chosen
// at load time, and the one compiled for AVX-512, which reads them inline. minify_document runs
// the second where the library runs the AVX-512 kernel.
enum class MarkupPass { by_kernel, avx512 };

// minify_document through PASS; the AVX-512 one only where the processor has it.
size_t minify_document_by(const char* src, char* dst, InlineScripts scripts, MarkupPass pass);

}  // namespace dorvane

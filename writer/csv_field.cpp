#include "writer/csv_field.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/unicode.h"

namespace varnholt::writer {
namespace {

// Whether bytes hold a comma, quote, carriage return or line feed: the bytes
// that need quotes wherever they stand. Sixteen at a time where the processor
// allows, which may read up to 15 bytes past the end.
bool HasSpecialByte(const char* bytes, std::size_t size) {
#if defined(__SSE2__)
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t at = 0; at < size; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (size - at < 16) mask &= (1u << (size - at)) - 1;
    if (mask != 0) return true;
  }
  return false;
#else
  for (std::size_t at = 0; at < size; ++at) {
    const char c = bytes[at];
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
#endif
}

bool StartsWithWhiteSpace(std::string_view field) {
  const auto first = static_cast<unsigned char>(field.front());
  if (first < 0x80) return first == ' ' || (first >= 0x09 && first <= 0x0D);
  return text::StartsWithWhiteSpace(field);
}

}  // namespace

bool NeedsQuotes(std::string_view field) {
  return StartsWithWhiteSpace(field) || field == "\\." || HasSpecialByte(field.data(), field.size());
}

char* WriteQuotedCsvField(char* out, std::string_view field) {
  *out++ = '"';
  for (char c : field) {
    *out++ = c;
    if (c == '"') *out++ = '"';
  }
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string& out, std::string_view field) {
  const std::size_t used = out.size();
  out.resize(used + CsvFieldBound(field.size()) + kCsvFieldSlack);
  out.resize(static_cast<std::size_t>(WriteCsvField(out.data() + used, field) - out.data()));
}

}  // namespace varnholt::writer

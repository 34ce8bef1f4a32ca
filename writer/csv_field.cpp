#include "writer/csv_field.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>

#include "text/unicode.h"

namespace varnholt::writer {

bool LongFieldHasSpecialByte(std::string_view field) {
  const char* bytes = field.data();
  const std::size_t size = field.size();
#if defined(__SSE2__)
  // Sixteen bytes a step; the last step overlaps the one before.
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (std::size_t at = 0;; at += 16) {
    if (at + 16 > size) at = size - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, quote)),
                                     _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (_mm_movemask_epi8(hit) != 0) return true;
    if (at + 16 == size) return false;
  }
#else
  for (std::size_t at = 0;; at += 8) {
    if (at + 8 > size) at = size - 8;
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    if (WordHasSpecialByte(word)) return true;
    if (at + 8 == size) return false;
  }
#endif
}

bool StartsWithWhiteSpace(std::string_view field) { return text::StartsWithWhiteSpace(field); }

namespace {

// Copies text with each quote doubled, as inside a quoted field: sixteen
// bytes a step up to the next quote. out has room for twice the text.
char* PutQuotesDoubled(char* out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  while (end - p >= 16) {
    // However many quotes came before, 16 bytes still fit: the room left is
    // at least twice what is left of the text.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    const int quotes = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote));
    if (quotes == 0) {
      p += 16;
      out += 16;
      continue;
    }
    const int through = __builtin_ctz(static_cast<unsigned>(quotes)) + 1;  // up to and with the quote
    p += through;
    out += through;
    *out++ = '"';
  }
#endif
  for (; p < end; ++p) {
    *out++ = *p;
    if (*p == '"') *out++ = '"';
  }
  return out;
}

}  // namespace

char* WriteQuotedCsvField(char* out, std::string_view field) {
  *out++ = '"';
  out = PutQuotesDoubled(out, field);
  *out++ = '"';
  return out;
}

char* WriteLongCsvField(char* out, std::string_view field) {
  const char* bytes = field.data();
  const std::size_t size = field.size();
#if defined(__SSE2__)
  // The last step overlaps the one before.
  for (std::size_t at = 0;; at += 16) {
    if (at + 16 > size) at = size - 16;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(',')), _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    if (_mm_movemask_epi8(hit) != 0) return WriteQuotedCsvField(out, field);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), v);
    if (at + 16 == size) return out + size;
  }
#else
  return WriteCsvField(out, field);
#endif
}

char* WriteCsvList(char* out, const std::vector<std::string>& items) {
  const bool quoted = items.size() >= 2 || (items.size() == 1 && HasSpecialByte(items[0]));
  if (!quoted) return WriteListText(out, items);
  *out++ = '"';
  out = WriteListText(out, items, [](char* at, std::string_view item) {
    return item.find('"') == std::string_view::npos ? PutText(at, item) : PutQuotesDoubled(at, item);
  });
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string& out, std::string_view field) {
  const std::size_t used = out.size();
  out.resize(used + CsvFieldBound(field.size()));
  out.resize(static_cast<std::size_t>(WriteCsvField(out.data() + used, field) - out.data()));
}

}  // namespace varnholt::writer

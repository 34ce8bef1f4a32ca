// The words a trace's failures begin with. They are Russian, as the service's
// client has always spoken; the transport and the decoder report plain steps
// and texts, and only the trace puts these in front of them.
#pragma once

#include <string_view>

namespace varnholt::tracers {

inline constexpr std::string_view kCreatePrefix = "ошибка создания запроса: ";
inline constexpr std::string_view kPerformPrefix = "ошибка выполнения запроса: ";
inline constexpr std::string_view kReadPrefix = "ошибка чтения ответа: ";
inline constexpr std::string_view kParsePrefix = "ошибка парсинга JSON: ";
// Followed by "<status> - <the answer's whole body>".
inline constexpr std::string_view kServiceErrorPrefix = "API вернул ошибку: ";

}  // namespace varnholt::tracers

// How the Studio reads the scanner's answers: status texts, which answers count as JSON,
// when an error body may be shown to the user, and which picture answers are accepted.
// Pure decisions, no I/O.
#pragma once

#include "framework/utf8.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pelmox::api {

inline constexpr std::string_view kStatusBadRequest = "Сканер отклонил параметры.";
inline constexpr std::string_view kStatusForbidden = "Сканер отклонил сессию. Повторите действие.";
inline constexpr std::string_view kStatusNotFound = "Запрошенный объект или путь не найден.";
inline constexpr std::string_view kStatusConflict = "Операция недоступна в текущем состоянии сканера.";
inline constexpr std::string_view kStatusUnavailable = "Данные пока недоступны.";
inline constexpr std::string_view kStatusFailed = "Сканер не смог выполнить запрос.";

bool is_success_status(int status);

// The text for a status outside 200..299 (400, 403, 404, 409, 503 have their own; every other
// status, redirects included, is a failure of the scanner). Nothing for a success.
std::optional<std::string_view> status_text(int status);

// A success answer is read as JSON when its content type, up to the first ";", trimmed and
// lower-cased, is "application/json" or ends with "+json". A missing header, or one holding
// a byte other than a tab or printable ASCII, is not JSON.
bool is_json_content_type(std::optional<std::string_view> content_type);

// Whether a 400, 409, 502 or 503 answer's body may be shown as the error: decoded as UTF-8
// (invalid sequences become U+FFFD), trimmed, 1 to 240 code points, not starting with "<",
// and no "<html" or "<!doctype" in any letter case. Gives the trimmed text, or nothing.
std::optional<std::string> shown_error_body(std::string_view body);

// The fixed text that replaces an error body that may not be shown (400, 409, 502, 503).
std::string_view fixed_error_text(int status);

using framework::decode_utf8_lossy;

// The picture answer's content type must be exactly the expected MIME type: present,
// printable ASCII only, no parameters, same case.
bool is_expected_image_type(std::optional<std::string_view> content_type, std::string_view mime);

// Standard Base64 with "=" padding and no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace pelmox::api

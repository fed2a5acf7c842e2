#include "common/json_text.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "common/number_text.h"

namespace kelvane {
namespace {

// True when arrays and objects nest deeper than the limit anywhere in the text (strings skipped).
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"')
      in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}')
      --depth;
  }
  return false;
}

struct Utf8Step {
  size_t length = 0;  // bytes of the character, 0 when invalid
  uint32_t code = 0;
  size_t bad_end = 0;  // on failure: one past the last byte that belongs to the bad sequence
  const char* reason = nullptr;
};

// Decodes one character at `i` by the strict UTF-8 rules (no overlongs, no surrogates, at most U+10FFFF).
Utf8Step decode_utf8(std::string_view s, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {1, b0, 0, nullptr};
  size_t need;
  uint32_t code;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, code = b0 & 0x1Fu;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, code = b0 & 0x0Fu;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, code = b0 & 0x07u;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0, 0, i + 1, "invalid start byte"};
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return {0, 0, s.size(), "unexpected end of data"};
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    if (b < min || b > max) return {0, 0, i + k, "invalid continuation byte"};
    code = (code << 6) | (b & 0x3Fu);
  }
  return {need + 1, code, 0, nullptr};
}

void append_hex4(std::string& out, uint32_t unit) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit & 0xFFFFu);
  out += buf;
}

void append_string(std::string& out, const std::string& s) {
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      default:
        break;
    }
    const Utf8Step step = decode_utf8(s, i);
    if (step.length == 0) throw std::invalid_argument("text is not UTF-8: " + utf8_error(s));
    if (step.code >= 0x20 && step.code < 0x7F) {
      out += c;
    } else if (step.code < 0x10000) {
      append_hex4(out, step.code);
    } else {
      const uint32_t v = step.code - 0x10000;
      append_hex4(out, 0xD800 + (v >> 10));
      append_hex4(out, 0xDC00 + (v & 0x3FF));
    }
    i += step.length;
  }
  out += '"';
}

void append_value(std::string& out, const ordered_json& v, int indent, int level) {
  if (level > kMaxJsonDepth)
    throw std::length_error("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  const auto newline = [&](int lvl) {
    out += '\n';
    out.append(static_cast<size_t>(indent) * static_cast<size_t>(lvl), ' ');
  };
  switch (v.type()) {
    case ordered_json::value_t::null:
      out += "null";
      return;
    case ordered_json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case ordered_json::value_t::number_integer:
      out += int_text(v.get<std::int64_t>());
      return;
    case ordered_json::value_t::number_unsigned:
      out += int_text(v.get<std::uint64_t>());
      return;
    case ordered_json::value_t::number_float: {
      const double d = v.get<double>();
      if (!std::isfinite(d))
        throw std::domain_error("Out of range float values are not JSON compliant: " + real_text(d));
      out += real_text(d);
      return;
    }
    case ordered_json::value_t::string:
      append_string(out, v.get_ref<const std::string&>());
      return;
    case ordered_json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        append_value(out, item, indent, level + 1);
      }
      newline(level);
      out += ']';
      return;
    }
    case ordered_json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [key, item] : v.items()) {
        if (!first) out += ',';
        first = false;
        newline(level + 1);
        append_string(out, key);
        out += ": ";
        append_value(out, item, indent, level + 1);
      }
      newline(level);
      out += '}';
      return;
    }
    default:
      throw std::invalid_argument("value of this kind cannot be written as JSON");
  }
}

// Builds the value as the JSON library's own parser does, but finds an object's keys through an index: the
// ordered map searches its entries one by one, which made reading a file of many presets quadratic.
class OrderedBuilder {
 public:
  explicit OrderedBuilder(ordered_json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool v) { return put(v); }
  bool number_integer(ordered_json::number_integer_t v) { return put(v); }
  bool number_unsigned(ordered_json::number_unsigned_t v) { return put(v); }
  bool number_float(ordered_json::number_float_t v, const std::string&) { return put(v); }
  bool string(std::string& v) { return put(std::move(v)); }
  bool binary(ordered_json::binary_t& v) { return put(ordered_json::binary(std::move(v))); }
  bool start_object(std::size_t) { return open(ordered_json::object()); }
  bool start_array(std::size_t) { return open(ordered_json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  // Duplicate keys keep the first position and the last value.
  bool key(std::string& k) {
    Level& level = stack_.back();
    auto& entries = static_cast<ordered_json::object_t::Container&>(level.value->get_ref<ordered_json::object_t&>());
    const auto [it, added] = level.index.emplace(k, entries.size());
    if (added) entries.emplace_back(std::move(k), nullptr);
    pending_ = &entries[it->second].second;
    *pending_ = nullptr;
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& ex) {
    throw ex;
  }

 private:
  struct Level {
    ordered_json* value;
    std::unordered_map<std::string, std::size_t> index;  // objects only
  };

  ordered_json* place(ordered_json&& v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    ordered_json& top = *stack_.back().value;
    if (top.is_array()) {
      top.get_ref<ordered_json::array_t&>().push_back(std::move(v));
      return &top.get_ref<ordered_json::array_t&>().back();
    }
    *pending_ = std::move(v);
    return pending_;
  }
  bool put(ordered_json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(ordered_json&& v) {
    stack_.push_back({place(std::move(v)), {}});
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  ordered_json& root_;
  std::vector<Level> stack_;
  ordered_json* pending_ = nullptr;
};

}  // namespace

std::string dump_json(const ordered_json& value, int indent) {
  std::string out;
  append_value(out, value, indent < 0 ? 0 : indent, 0);
  return out;
}

std::string utf8_error(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const Utf8Step step = decode_utf8(bytes, i);
    if (step.length != 0) {
      i += step.length;
      continue;
    }
    char buf[160];
    if (step.bad_end - i <= 1) {
      std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode byte 0x%02x in position %zu: %s",
                    static_cast<unsigned char>(bytes[i]), i, step.reason);
    } else {
      std::snprintf(buf, sizeof buf, "'utf-8' codec can't decode bytes in position %zu-%zu: %s", i, step.bad_end - 1,
                    step.reason);
    }
    return buf;
  }
  return {};
}

JsonReading parse_json_text(std::string_view bytes) {
  JsonReading r;
  if (std::string err = utf8_error(bytes); !err.empty()) {
    r.status = JsonReadStatus::NotUtf8;
    r.error = std::move(err);
    return r;
  }
  // The JSON library would skip a byte-order mark silently; the system's files are plain UTF-8 and a file
  // that starts with one is not read as JSON.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    r.status = JsonReadStatus::Syntax;
    r.error = "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)";
    return r;
  }
  // Values are copied and compared recursively; a file nested thousands deep would exhaust the stack.
  if (nests_too_deep(bytes)) {
    r.status = JsonReadStatus::Syntax;
    r.error = "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return r;
  }
  try {
    OrderedBuilder builder(r.value);
    ordered_json::sax_parse(bytes.begin(), bytes.end(), &builder);
  } catch (const nlohmann::json::exception& e) {
    r.status = JsonReadStatus::Syntax;
    r.value = nullptr;
    r.error = e.what();
  }
  return r;
}

std::optional<double> finite_number(const ordered_json& value) {
  if (!value.is_number()) return std::nullopt;
  const double d = value.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::string number_text(const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::number_integer:
      return int_text(value.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
      return int_text(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
      return real_text(value.get<double>());
    default:
      throw std::invalid_argument("not a number: " +
                                  value.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  }
}

}  // namespace kelvane

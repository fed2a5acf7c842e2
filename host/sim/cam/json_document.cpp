/*
 * Builds a JSON value from the parser's SAX events with two stacks: one frame per open array or
 * object, and one shared list holding the members of all open objects. A finished value goes
 * through put, which hands it to the innermost open frame or makes it the root. Closing an object
 * takes its members off the end of the shared list.
 */
#include "host/sim/cam/json_document.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace sim {

namespace {

using nlohmann::ordered_json;

class DocumentBuilder {
 public:
  using number_integer_t = ordered_json::number_integer_t;
  using number_unsigned_t = ordered_json::number_unsigned_t;
  using number_float_t = ordered_json::number_float_t;
  using string_t = ordered_json::string_t;
  using binary_t = ordered_json::binary_t;

  // The limit must not be negative: converted to size_t it would become huge and bound nothing.
  explicit DocumentBuilder(int depthLimit) : depthLimit_(static_cast<size_t>(depthLimit)) {}

  bool null() { return put(ordered_json(nullptr)); }
  bool boolean(bool v) { return put(ordered_json(v)); }
  bool number_integer(number_integer_t v) { return put(ordered_json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(ordered_json(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(ordered_json(v)); }
  bool string(string_t& v) { return put(ordered_json(v)); }
  bool binary(binary_t& v) { return put(ordered_json(std::move(v))); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool key(string_t& k) {
    // The name waits in its own frame, so in {"a":{"b":1}} reading "b" leaves "a" intact until the
    // inner object closes.
    frames_.back().key = k;
    return true;
  }
  bool end_array() {
    // Moved out before the pop destroys the frame; put must then find the parent on top.
    ordered_json array = std::move(frames_.back().array);
    frames_.pop_back();
    return put(std::move(array));
  }
  bool end_object() {
    const size_t first = frames_.back().firstMember;
    frames_.pop_back();
    ordered_json object(ordered_json::value_t::object);
    auto& members = *object.get_ptr<ordered_json::object_t*>();
    members.reserve(members_.size() - first);
    for (size_t i = first; i < members_.size(); ++i) {
      auto& [name, value] = members_[i];
      // For {"a":1,"b":2,"a":3} the third member finds "a" and overwrites it, giving a=3, b=2.
      auto same = members.begin();
      while (same != members.end() && same->first != name) ++same;
      if (same != members.end())
        same->second = std::move(value);
      else
        members.emplace_back(std::move(name), std::move(value));
    }
    // Must come before put, which may append this object to the same list as its parent's member.
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end());
    return put(std::move(object));
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

  ordered_json root;

 private:
  struct Frame {
    bool object;
    size_t firstMember = 0;  // this object's members start there in members_
    std::string key;         // the name of the member being read
    ordered_json array;
  };

  bool open(bool object) {
    // With a limit of 2, [[1]] is read and the third bracket of [[[1]]] stops the parse.
    if (frames_.size() >= depthLimit_) return false;
    Frame f{object, members_.size(), {}, object ? ordered_json() : ordered_json(ordered_json::value_t::array)};
    frames_.push_back(std::move(f));
    return true;
  }
  bool put(ordered_json&& v) {
    if (frames_.empty())
      root = std::move(v);
    else if (frames_.back().object)
      members_.emplace_back(std::move(frames_.back().key), std::move(v));
    else
      frames_.back().array.get_ptr<ordered_json::array_t*>()->push_back(std::move(v));
    return true;
  }

  size_t depthLimit_;
  std::vector<Frame> frames_;
  std::vector<std::pair<std::string, ordered_json>> members_;
};

}  // namespace

bool readJsonDocument(const std::string& text, int depthLimit, ordered_json& out) {
  DocumentBuilder builder(depthLimit);
  // Text left over after the document also fails here, as the parser is strict by default.
  if (!ordered_json::sax_parse(text, &builder)) return false;
  out = std::move(builder.root);
  return true;
}

}  // namespace sim

/*
 * Parses a user's JSON text. When that fails, it parses the text again with a SAX handler that
 * tracks the path to the value where parsing stopped, and returns that path with a reason.
 */
#include "KPLSqliteStore/JsonText.h"

#include <vector>

namespace kplstore {
namespace {

using nlohmann::json;

// Follows the path of the value being read and keeps where parsing failed.
class PathTracker {
 public:
  bool null() { return Value(); }
  bool boolean(bool /*v*/) { return Value(); }
  bool number_integer(json::number_integer_t /*v*/) { return Value(); }
  bool number_unsigned(json::number_unsigned_t /*v*/) { return Value(); }
  bool number_float(json::number_float_t /*v*/, const json::string_t& /*text*/) { return Value(); }
  bool string(json::string_t& /*v*/) { return Value(); }
  bool binary(json::binary_t& /*v*/) { return Value(); }
  bool start_object(std::size_t /*size*/) {
    stack_.push_back({false, 0, {}});
    return true;
  }
  bool key(json::string_t& k) {
    stack_.back().key = k;
    return true;
  }
  bool end_object() {
    stack_.pop_back();
    return Value();
  }
  bool start_array(std::size_t /*size*/) {
    stack_.push_back({true, 0, {}});
    return true;
  }
  bool end_array() {
    stack_.pop_back();
    return Value();
  }
  // Id 406 is the library's error for a number too large to parse. Returning false stops the
  // parse.
  bool parse_error(std::size_t /*position*/, const std::string& token, const nlohmann::detail::exception& e) {
    failure.where = Path();
    failure.what = e.id == 406 ? "the number " + token + " is outside the range of a double"
                               : std::string("not valid JSON: ") + e.what();
    return false;
  }

  JsonFailure failure;

 private:
  // Each open object or array is one frame. An array frame counts the elements finished so far,
  // which is the index of the element being parsed.
  struct Frame {
    bool array;
    std::size_t index;
    std::string key;
  };
  bool Value() {
    if (!stack_.empty() && stack_.back().array) ++stack_.back().index;
    return true;
  }
  // For {"efforts":[{},{},{"variables":x}]}, the frames are key efforts, index 2 and key
  // variables, giving "efforts[2].variables". An object's key stays in its frame until the next
  // key replaces it.
  std::string Path() const {
    std::string path;
    for (const Frame& f : stack_) {
      if (f.array) {
        path += "[" + std::to_string(f.index) + "]";
      } else if (!f.key.empty()) {
        path += (path.empty() ? "" : ".") + f.key;
      }
    }
    return path;
  }
  std::vector<Frame> stack_;
};

}  // namespace

json ParseJsonText(std::string_view text, JsonFailure& failure) {
  // The non-throwing parse runs first, so valid text takes a single pass.
  json document = json::parse(text, nullptr, false);
  if (!document.is_discarded()) return document;
  PathTracker tracker;
  try {
    (void)json::sax_parse(text, &tracker);
  } catch (const json::exception& e) {
    tracker.failure.what = std::string("not valid JSON: ") + e.what();
  }
  failure = tracker.failure;
  // A fallback for when the second parse recorded no reason.
  if (failure.what.empty()) failure.what = "not valid JSON";
  return document;
}

}  // namespace kplstore

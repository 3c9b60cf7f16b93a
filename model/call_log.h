// The model's record of the calls made to it: one log, in order, each call
// with its operation (from the call list, platform_calls.def), its
// arguments as given and its outcome. A call added to the list is recorded
// with nothing more to write; a test asks for the calls of the operation it
// checks and sees no others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace model {

// Every call of the platform, in the order of platform_calls.def;
// OperationName gives its Win32 name ("CopyFileA", "_mkdir").
enum class Op {
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) k##name,
#define PLATFORM_CALL_NAMED(family, effect, result, id, name, parameters, arguments) k##id,
#include "platform/platform_calls.def"
  kCount,
};

const char* OperationName(Op op);

namespace detail {

// A call's parameters as the log keeps them: each by value.
template <typename Signature>
struct LoggedArguments;
template <typename... Parameters>
struct LoggedArguments<void(Parameters...)> {
  using Type = std::tuple<std::decay_t<Parameters>...>;
};

}  // namespace detail

// The arguments of any call; the alternative's index is the operation's.
using AnyArguments = std::variant<
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  detail::LoggedArguments<void parameters>::Type,
#include "platform/platform_calls.def"
    std::monostate>;

// The arguments of a call of `op`, in the list's order.
template <Op op>
using Arguments = std::variant_alternative_t<static_cast<std::size_t>(op), AnyArguments>;

// The names of each call's arguments, by operation (arg::CopyFileA::
// destination, arg::Access::path): their places in Arguments, for
// std::get and CallLog::Each.
namespace arg {
#define PLATFORM_ARGUMENT_NAMES(...) __VA_ARGS__
#define PLATFORM_CALL_NAMED(family, effect, result, id, name, parameters, arguments) \
  namespace id {                                                                     \
  enum Index : std::size_t { PLATFORM_ARGUMENT_NAMES arguments };                    \
  constexpr Op OperationOf(Index /*unused*/) {                                       \
    return Op::k##id;                                                                \
  }                                                                                  \
  }
#define PLATFORM_CALL(family, effect, result, name, parameters, arguments) \
  PLATFORM_CALL_NAMED(family, effect, result, name, name, parameters, arguments)
#include "platform/platform_calls.def"
#undef PLATFORM_ARGUMENT_NAMES
}  // namespace arg

struct LoggedCall {
  Op op;
  AnyArguments arguments;
  // The Windows error the call failed with; 0 where it succeeded, or where
  // its result has no error to give.
  std::uint32_t error = 0;
};

// Which calls a query is after.
enum class Calls {
  kAll,
  kSucceeded,  // those that gave no error: the changes that were made
};

class CallLog {
 public:
  // Every call since the start or the last Clear, in order.
  const std::vector<LoggedCall>& All() const { return calls_; }

  std::size_t Count(Op op, Calls which = Calls::kAll) const {
    std::size_t count = 0;
    for (const LoggedCall& call : calls_)
      count += Selected(call, op, which) ? 1 : 0;
    return count;
  }

  // The arguments of each call of `op`, in order. More operations whose
  // arguments are alike (a call and its twin without best fit) take in
  // their calls too, in the one order.
  template <Op op, Op... alike>
  std::vector<Arguments<op>> Of(Calls which = Calls::kAll) const {
    static_assert((std::is_same_v<Arguments<op>, Arguments<alike>> && ...),
                  "operations listed together take the same arguments");
    std::vector<Arguments<op>> found;
    for (const LoggedCall& call : calls_) {
      if (which == Calls::kAll || call.error == 0)
        AppendIfOf<op>(call, found) || (AppendIfOf<alike>(call, found) || ...);
    }
    return found;
  }

  // One argument (arg::<call>::<name>) of each call of its operation, in
  // order: Each<arg::CopyFileA::destination>() lists where copies went.
  // More arguments of the same type take in the calls of their operations
  // too, in the one order: Each<arg::FindFirstFileA::pattern,
  // arg::FindFirstFileNoBestFit::pattern>() lists every search.
  template <auto argument, auto... alike>
  auto Each(Calls which = Calls::kAll) const {
    using Value = ArgumentType<argument>;
    static_assert((std::is_same_v<Value, ArgumentType<alike>> && ...),
                  "arguments listed together have one type");
    std::vector<Value> found;
    for (const LoggedCall& call : calls_) {
      if (which == Calls::kAll || call.error == 0)
        AppendArgumentIfOf<argument>(call, found) ||
            (AppendArgumentIfOf<alike>(call, found) || ...);
    }
    return found;
  }

  // The log starts afresh; calls under way keep their place.
  void Clear() {
    first_ += calls_.size();
    calls_.clear();
  }

  // A call begins: its number, to give its outcome by.
  template <Op op, typename... Given>
  std::size_t Add(Given&&... given) {
    calls_.push_back(LoggedCall{op,
                                AnyArguments(std::in_place_index<static_cast<std::size_t>(op)>,
                                             std::forward<Given>(given)...),
                                0});
    return first_ + calls_.size() - 1;
  }
  void SetError(std::size_t number, std::uint32_t error) {
    if (number >= first_ && number - first_ < calls_.size())
      calls_[number - first_].error = error;
  }

 private:
  template <auto argument>
  using ArgumentType = std::tuple_element_t<argument, Arguments<OperationOf(argument)>>;

  template <Op op, typename Found>
  static bool AppendIfOf(const LoggedCall& call, std::vector<Found>& found) {
    if (call.op != op)
      return false;
    found.push_back(std::get<static_cast<std::size_t>(op)>(call.arguments));
    return true;
  }
  template <auto argument, typename Value>
  static bool AppendArgumentIfOf(const LoggedCall& call, std::vector<Value>& found) {
    constexpr Op op = OperationOf(argument);
    if (call.op != op)
      return false;
    found.push_back(std::get<argument>(std::get<static_cast<std::size_t>(op)>(call.arguments)));
    return true;
  }
  static bool Selected(const LoggedCall& call, Op op, Calls which) {
    return call.op == op && (which == Calls::kAll || call.error == 0);
  }

  std::vector<LoggedCall> calls_;
  std::size_t first_ = 0;  // the number of the first call held
};

// The error a call's result carries: none for a result that cannot fail.
template <typename T>
std::uint32_t ErrorOf(const platform::ErrorOr<T>& result) {
  return result.error();
}
template <typename T>
std::uint32_t ErrorOf(const T& /*result*/) {
  return 0;
}

}  // namespace model

// The model's calls behind the run log: the clock, the error texts, the
// conversion to UTF-8, writes and locks.

#include "model/windows_model.h"

#include <algorithm>
#include <utility>

#include "model/model_detail.h"
#include "platform/win_constants.h"
#include "text/code_page.h"

namespace model {
namespace {

using win::kErrorInvalidHandle;
using win::kErrorMrMidNotFound;
using win::kErrorNotLocked;
using win::kFileWriteData;
using win::kGenericAll;

bool AppendsOnly(std::uint32_t access) {
  return (access & (win::kGenericWrite | kGenericAll | kFileWriteData)) == 0;
}

}  // namespace

platform::LocalTime WindowsModel::MakeGetLocalTime() {
  Enter(Op::kGetLocalTime);
  return logSupport.localTime;
}

// The clock that stamps the files the model makes.
std::uint64_t WindowsModel::MakeGetSystemTimeAsFileTime() {
  Enter(Op::kGetSystemTimeAsFileTime);
  return files.clock;
}

platform::ErrorOr<std::string> WindowsModel::MakeFormatMessageA(std::uint32_t error) {
  if (const auto failed = Enter(Op::kFormatMessageA))
    return *failed;
  const auto it = logSupport.systemMessages.find(error);
  if (it == logSupport.systemMessages.end())
    return platform::WinError{kErrorMrMidNotFound};
  return it->second;
}

platform::ErrorOr<std::string> WindowsModel::MakeAnsiToUtf8(const std::string& text) {
  if (const auto error = Enter(Op::kAnsiToUtf8))
    return *error;
  return text::AnsiToUtf8Text(locale.codePage.id(), text);
}

platform::Status WindowsModel::MakeWriteFile(KernelHandle file, const std::string& bytes) {
  if (const auto error = Enter(Op::kWriteFile))
    return *error;
  const auto open = kernel.open.find(file);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kFile)
    return platform::WinError{kErrorInvalidHandle};
  if (!Writes(open->second.holder.access))
    return platform::WinError{win::kErrorAccessDenied};
  const auto entry = files.entries.find(open->second.fileKey);
  if (entry == files.entries.end())
    return platform::WinError{kErrorInvalidHandle};
  // A handle that may only append writes at the end; one that may write
  // writes from its position on, over what is there.
  std::string& content = entry->second.content;
  KernelObject& handle = open->second;
  if (AppendsOnly(handle.holder.access))
    handle.position = content.size();
  if (content.size() < handle.position)
    content.resize(handle.position, '\0');
  content.replace(handle.position, bytes.size(), bytes);
  handle.position += bytes.size();
  entry->second.size = content.size();
  return platform::Success();
}

// One process: a lock is never contended, only its pairing is checked.
platform::Status WindowsModel::MakeLockFileEx(KernelHandle file, std::uint64_t offset,
                                              std::uint64_t /*length*/) {
  if (const auto error = Enter(Op::kLockFileEx))
    return *error;
  const auto open = kernel.open.find(file);
  if (open == kernel.open.end() || open->second.kind != KernelObject::Kind::kFile)
    return platform::WinError{kErrorInvalidHandle};
  logSupport.locks.emplace_back(file, offset);
  return platform::Success();
}

platform::Status WindowsModel::MakeUnlockFileEx(KernelHandle file, std::uint64_t offset,
                                                std::uint64_t /*length*/) {
  if (const auto error = Enter(Op::kUnlockFileEx))
    return *error;
  const auto held =
      std::find(logSupport.locks.begin(), logSupport.locks.end(), std::make_pair(file, offset));
  if (held == logSupport.locks.end())
    return platform::WinError{kErrorNotLocked};
  logSupport.locks.erase(held);
  return platform::Success();
}

}  // namespace model

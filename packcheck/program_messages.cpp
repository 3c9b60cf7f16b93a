#include "packcheck/program_messages.h"

namespace packcheck {
namespace {

struct Message {
  std::uint32_t id;
  const char* english;
  const char* japanese;
};

constexpr Message kAmbrelMessages[] = {
    {102, "Installation complete.", "インストールが完了しました。"},
    {103, "Error:Installation failed.", "エラーが発生しました。インストールを中止します。"},
    {104, "Installation failed.\nThe operating system does not support the selected component.",
     "OSがインストール対象のOSではありません。\nインストールを中止します。"},
    {105, "Installation failed.\nA compatible version of the application is not installed.",
     "対象となるバージョンのソフトウェアがインストールされていません。\nインストールを中止します"
     "。"},
    {106,
     "A later version than the target version is already installed on this machine.\nThe setup "
     "cannot continue.",
     "このマシンには、対象のバージョンより新しいバージョンがインストールされています。\nセットアッ"
     "プを続行することはできません。"},
};

}  // namespace

std::string AmbrelMessage(std::uint32_t id, bool japanese) {
  for (const Message& message : kAmbrelMessages) {
    if (message.id == id)
      return japanese ? message.japanese : message.english;
  }
  return std::string();
}

std::string CorvennaHostMissingMessage(bool japanese) {
  return japanese ? "対象となるバージョンのTarnwickがインストールされていません。"
                  : "A compatible version of Tarnwick is not installed.";
}

}  // namespace packcheck

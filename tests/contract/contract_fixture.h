// The fixture every contract test starts from: a new world of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/contract/world.h"

namespace contract {

class Contract : public testing::Test {
 protected:
  void SetUp() override { world_ = MakeWorld(); }
  void TearDown() override { world_.reset(); }

  World& world() { return *world_; }
  platform::Platform& os() { return world_->os(); }
  // A path in the test's own folder.
  std::string Path(const std::string& name) { return world_->Folder() + name; }
  bool JapaneseCodePage() { return world_->codePage().id() == 932; }

 private:
  std::unique_ptr<World> world_;
};

// Parameterised tests build their world the same way.
template <typename Param>
class ContractWithParam : public Contract, public testing::WithParamInterface<Param> {};

}  // namespace contract

// Whether the definition accepts the machine's system locale.
#pragma once

#include "ambrel/setup_definition.h"
#include "common/platform.h"

namespace ambrel {

bool CheckSystemLocale(common::Platform& os, const SetupDefinition& definition);

}  // namespace ambrel

#pragma once

#include <cstdint>

#include "resource_section.h"

// A behaviour beyond the launcher's plain run, which a launcher has exactly when it carries a small
// resource of its own type (its bytes are the option's value, for whoever reads the file), and which
// the release engineer chooses with an option of create and brand: `on` adds the resource, `off`
// takes it out, so that a launcher made without it keeps its plain resource set.
struct OptInResource {
  const char* option;      // the option of create and brand, "--wait"
  const char16_t* type;    // the resource's type, u"WAIT"
  std::uint16_t id;        // and its name
  const char* on;          // the value that adds it
  const char* off;         // the value that takes it out, the plain run's
  const char* onMeaning;   // what each value means, for the usage fault
  const char* offMeaning;
  const char* label;       // info's line: "label: onInfo" when carried, "label: offInfo" when not
  const char* onInfo;
  const char* offInfo;

  ResourceKey Type() const { return ResourceKey::Name(type); }
};

// Every such behaviour, by resource id: "EXITCODE" 107 (the setup program's exit code), "WAIT" 108
// (the whole process tree), "WORKDIR" 109 (the setup program's own folder) and "PROGRESS" 110 (a
// progress bar on the splash).
extern const OptInResource OPT_IN_RESOURCES[4];

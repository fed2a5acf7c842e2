// A module that uses the CAM seam from inside a loaded module, as the add-in's modules do.
#pragma once

#include <string>

#include "host/api/loader.h"

class CamProbe : public host::Module {
 public:
  using host::Module::Module;
  // The tool count of a library, through the host's CAM manager; -1 when the host gives no library.
  virtual int libraryCount(const std::string& url) const = 0;
  // The diameter in cm of the first tool of a type, read as the builders read it; -1 when none.
  virtual double firstDiameter(const std::string& url, const std::string& type) const = 0;
  // Adds a 2D pocket with that tool to the active setup and sets one expression; returns the operation's
  // name, or the host's error text.
  virtual std::string addPocket(const std::string& url, const std::string& parameter,
                                const std::string& expression) const = 0;
};

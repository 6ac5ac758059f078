// Tests that touch the configuration: a temporary XDG_CONFIG_HOME holding
// formwright/fw.ini, and environment variables set for one scope. Both put
// everything back (the variables, the configuration in memory, the
// separators and the source echo) when they end.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "CC/MACRO/ml.h"
#include "EI/config.h"
#include "EI/separators.h"

class FWscoped_env {
 public:
  FWscoped_env(const char* name, const char* value) : name_(name) {
    if (const char* old = ::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~FWscoped_env() {
    if (had_) ::setenv(name_.c_str(), old_.c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  FWscoped_env(const FWscoped_env&) = delete;
  FWscoped_env& operator=(const FWscoped_env&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

class FWtemp_config {
 public:
  FWtemp_config() : dir(make_dir()), env_("XDG_CONFIG_HOME", dir.c_str()) {
    std::filesystem::create_directories(dir + "/formwright");
    EIconfig_load();
  }
  ~FWtemp_config() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    EIconfig().parse({});
    EIsettings_in_use() = EIsettings{};
    EIset_decimal_separator(nullptr);
    EIset_list_separator(nullptr);
    MLset_source_echo(false);
  }
  std::string path() const { return dir + "/formwright/fw.ini"; }
  // Replaces fw.ini and loads it.
  void write_file(const std::string& text) {
    std::ofstream(path(), std::ios::binary) << text;
    EIconfig_load();
  }
  std::string read_file() const {
    std::ifstream in(path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  const std::string dir;

 private:
  static std::string make_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fwconfigXXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string("/tmp");
  }
  FWscoped_env env_;
};

// SPDX-License-Identifier: MIT
// The falbrin executable: one window per user. A second launch hands its file to the first.
#include "Application.hpp"

int main(int argc, char** argv) { return falbrin::app::runApplication(argc, argv); }

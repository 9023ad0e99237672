/*
 * Compile-time strings that name the program, defined inline so that several source files can
 * include them.
 */
#pragma once

// The application's identity, fixed at build time.

namespace kestrum_desktop::identity {

inline constexpr const char* product_name = "Kestrum";
inline constexpr const char* version = "0.1.3";
// Goes to settle_web_folders as well as into the app configuration.
inline constexpr const char* identifier = "app.kestrum.desktop";
inline constexpr const char* package_name = "kestrum-desktop";
inline constexpr const char* description
    = "Kestrum desktop: native window for the local workbench (assistant, engine, isolated Vela agent)";

} // namespace kestrum_desktop::identity

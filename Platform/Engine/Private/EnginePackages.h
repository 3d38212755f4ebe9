// The engine's reflected packages, each path spelled once: every type the engine registers
// names one of these.
#pragma once

inline constexpr char CoreUObjectPackage[] = "/Script/CoreUObject";
inline constexpr char EnginePackage[] = "/Script/Engine";
inline constexpr char SlateCorePackage[] = "/Script/SlateCore";
inline constexpr char UMGPackage[] = "/Script/UMG";

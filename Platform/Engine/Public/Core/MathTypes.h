// Vectors, rotators, transforms and colours: 32-bit floats, as the engine's are.
#pragma once

#include <cmath>

#include "Core/CoreTypes.h"

class UScriptStruct;

// A macro, so it replaces the bare word PI in all code after this include; no variable or enum
// value there can use that name.
#define PI 3.14159265358979323846f

struct FMath
{
    template <typename T>
    static T Clamp(T V, T Lo, T Hi)
    {
        // Lo is tested first, so with swapped bounds the result depends on V: Clamp(5, 10, 0)
        // gives 10, Clamp(12, 10, 0) gives 0. A NaN fails both tests and comes back unchanged.
        return V < Lo ? Lo : (V > Hi ? Hi : V);
    }
    template <typename T>
    static T Max(T A, T B)
    {
        // A NaN makes the comparison false, so B is returned: Max(NaN, 1) is 1 but Max(1, NaN) is
        // NaN. Min behaves alike.
        return A > B ? A : B;
    }
    template <typename T>
    static T Min(T A, T B)
    {
        return A < B ? A : B;
    }
    template <typename T>
    static T Abs(T V)
    {
        // The lowest value of a signed integer type has no positive counterpart, so it must not be
        // passed.
        return V < 0 ? -V : V;
    }
    // Alpha is not clamped: Lerp(10, 20, 1.5) gives 25. At Alpha 1 rounding can miss B when the
    // magnitudes differ widely: from 1e8 to 1 it gives 0.
    static float Lerp(float A, float B, float Alpha) { return A + (B - A) * Alpha; }
    static bool IsFinite(float V) { return std::isfinite(V); }
    // The tolerance is absolute. From 16 upwards neighbouring floats lie further apart than the
    // default 1e-6, so there only exactly equal values pass; larger numbers need a larger
    // tolerance.
    static bool IsNearlyEqual(float A, float B, float Tolerance = 1e-6f) { return std::fabs(A - B) <= Tolerance; }
    static float DegreesToRadians(float D) { return D * (PI / 180.f); }
};

struct FVector
{
    float X = 0.f, Y = 0.f, Z = 0.f;

    FVector() = default;
    constexpr FVector(float InX, float InY, float InZ) : X(InX), Y(InY), Z(InZ) {}

    FVector operator+(const FVector& O) const { return {X + O.X, Y + O.Y, Z + O.Z}; }
    FVector operator-(const FVector& O) const { return {X - O.X, Y - O.Y, Z - O.Z}; }
    FVector operator*(float S) const { return {X * S, Y * S, Z * S}; }
    // A zero S is not caught: the components become infinite or NaN, which ContainsNaN reports.
    FVector operator/(float S) const { return {X / S, Y / S, Z / S}; }
    FVector operator-() const { return {-X, -Y, -Z}; }
    FVector& operator+=(const FVector& O)
    {
        X += O.X;
        Y += O.Y;
        Z += O.Z;
        return *this;
    }
    FVector& operator-=(const FVector& O)
    {
        X -= O.X;
        Y -= O.Y;
        Z -= O.Z;
        return *this;
    }
    // Exact comparison without tolerance; a vector holding a NaN is not even equal to itself.
    bool operator==(const FVector& O) const { return X == O.X && Y == O.Y && Z == O.Z; }
    bool operator!=(const FVector& O) const { return !(*this == O); }

    float Size() const { return std::sqrt(X * X + Y * Y + Z * Z); }
    float SizeSquared() const { return X * X + Y * Y + Z * Z; }
    float Size2D() const { return std::sqrt(X * X + Y * Y); }
    // Tests each axis on its own, not the length: (0.00009, 0.00009, 0.00009) passes although it
    // is about 0.00016 long.
    bool IsNearlyZero(float Tolerance = 1e-4f) const
    {
        return std::fabs(X) <= Tolerance && std::fabs(Y) <= Tolerance && std::fabs(Z) <= Tolerance;
    }
    // Despite the name, infinities count too: true unless all three components are finite.
    bool ContainsNaN() const { return !(std::isfinite(X) && std::isfinite(Y) && std::isfinite(Z)); }
    FVector GetSafeNormal(float Tolerance = 1e-8f) const
    {
        float S = SizeSquared();
        // Tolerance is compared with the squared length, so the default 1e-8 means a length of
        // 0.0001. (3, 4, 0) has S = 25 and gives (0.6, 0.8, 0); (0.00005, 0, 0) has S = 2.5e-9 and
        // gives the zero vector, avoiding a division by almost nothing.
        if (S < Tolerance) return FVector();
        return *this / std::sqrt(S);
    }
    static float Dist(const FVector& A, const FVector& B) { return (A - B).Size(); }
    static float DotProduct(const FVector& A, const FVector& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; }

    static const FVector ZeroVector;
    static const FVector UpVector;
    static const FVector ForwardVector;
    static UScriptStruct* StaticStruct();
};

struct FVector2D
{
    float X = 0.f, Y = 0.f;

    FVector2D() = default;
    constexpr FVector2D(float InX, float InY) : X(InX), Y(InY) {}
    FVector2D operator+(const FVector2D& O) const { return {X + O.X, Y + O.Y}; }
    FVector2D operator-(const FVector2D& O) const { return {X - O.X, Y - O.Y}; }
    FVector2D operator*(float S) const { return {X * S, Y * S}; }
    bool operator==(const FVector2D& O) const { return X == O.X && Y == O.Y; }
    bool operator!=(const FVector2D& O) const { return !(*this == O); }
    float Size() const { return std::sqrt(X * X + Y * Y); }

    static const FVector2D ZeroVector;
    static UScriptStruct* StaticStruct();
};

struct FRotator
{
    float Pitch = 0.f, Yaw = 0.f, Roll = 0.f;

    FRotator() = default;
    // Arguments go pitch, yaw, roll: FRotator(0, 90, 0) is a pure yaw.
    constexpr FRotator(float InPitch, float InYaw, float InRoll) : Pitch(InPitch), Yaw(InYaw), Roll(InRoll) {}
    // Adds axis by axis and wraps nothing: yaw 350 plus yaw 20 is 370. This is not one rotation
    // applied after another; USceneComponent::ComposeRotators does that.
    FRotator operator+(const FRotator& O) const { return {Pitch + O.Pitch, Yaw + O.Yaw, Roll + O.Roll}; }
    FRotator operator-(const FRotator& O) const { return {Pitch - O.Pitch, Yaw - O.Yaw, Roll - O.Roll}; }
    // Compares the stored numbers, so yaw 0 and yaw 360 differ although they face the same way.
    bool operator==(const FRotator& O) const { return Pitch == O.Pitch && Yaw == O.Yaw && Roll == O.Roll; }
    bool operator!=(const FRotator& O) const { return !(*this == O); }
    bool ContainsNaN() const { return !(std::isfinite(Pitch) && std::isfinite(Yaw) && std::isfinite(Roll)); }

    // The unit vector this rotation faces (roll does not change it).
    FVector Vector() const;
    static float NormalizeAxis(float Angle);
    FRotator GetNormalized() const { return {NormalizeAxis(Pitch), NormalizeAxis(Yaw), NormalizeAxis(Roll)}; }

    static const FRotator ZeroRotator;
    static UScriptStruct* StaticStruct();
};

struct FTransform
{
    FRotator Rotation;
    FVector Translation;
    // Scale starts at one, not zero, so a default transform leaves sizes alone.
    FVector Scale3D = FVector(1.f, 1.f, 1.f);

    FTransform() = default;
    FTransform(const FRotator& R, const FVector& T, const FVector& S = FVector(1.f, 1.f, 1.f))
        : Rotation(R), Translation(T), Scale3D(S)
    {
    }
    // Explicit, so a bare location never turns into a transform unnoticed; rotation stays zero and
    // scale one.
    explicit FTransform(const FVector& T) : Translation(T) {}
    FVector GetLocation() const { return Translation; }
    FRotator Rotator() const { return Rotation; }
    FVector GetScale3D() const { return Scale3D; }
    void SetLocation(const FVector& V) { Translation = V; }
    void SetRotation(const FRotator& R) { Rotation = R; }

    static const FTransform Identity;
    static UScriptStruct* StaticStruct();
};

struct FLinearColor
{
    // Alpha defaults to 0 here but to 1 in the constructor below, so FLinearColor() and
    // FLinearColor(0, 0, 0) are not equal.
    float R = 0.f, G = 0.f, B = 0.f, A = 0.f;

    FLinearColor() = default;
    constexpr FLinearColor(float InR, float InG, float InB, float InA = 1.f) : R(InR), G(InG), B(InB), A(InA) {}
    bool operator==(const FLinearColor& O) const { return R == O.R && G == O.G && B == O.B && A == O.A; }
    bool operator!=(const FLinearColor& O) const { return !(*this == O); }

    // Hue in degrees [0, 360) in R, saturation in G, value in B, alpha kept.
    FLinearColor LinearRGBToHSV() const;
    // Reads R, G and B as hue, saturation and value. Nothing in the type marks which form a colour
    // is in, so callers must keep track.
    FLinearColor HSVToLinearRGB() const;
    // Blends in hue, saturation and value, the hue along the shorter arc; alpha linearly.
    // Positions outside 0..1 extrapolate.
    static FLinearColor LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, float Progress);

    static const FLinearColor White;
    static const FLinearColor Black;
    static const FLinearColor Transparent;
    static UScriptStruct* StaticStruct();
};

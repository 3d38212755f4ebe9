/*
 * Holds the shared constants and the out-of-line maths of the vector, rotator and colour types,
 * and registers their fields with reflection. Angles and hues are in degrees. An HSV colour
 * travels in an ordinary FLinearColor, with hue in R, saturation in G and value in B, so the two
 * conversions must agree on that layout; LerpUsingHSV relies on both.
 */
#include "Core/MathTypes.h"

#include "EnginePackages.h"
#include "UObject/Object.h"

const FVector FVector::ZeroVector(0.f, 0.f, 0.f);
const FVector FVector::UpVector(0.f, 0.f, 1.f);
const FVector FVector::ForwardVector(1.f, 0.f, 0.f);
const FVector2D FVector2D::ZeroVector(0.f, 0.f);
const FRotator FRotator::ZeroRotator(0.f, 0.f, 0.f);
const FTransform FTransform::Identity;
const FLinearColor FLinearColor::White(1.f, 1.f, 1.f, 1.f);
const FLinearColor FLinearColor::Black(0.f, 0.f, 0.f, 1.f);
const FLinearColor FLinearColor::Transparent(0.f, 0.f, 0.f, 0.f);

FVector FRotator::Vector() const
{
    float P = FMath::DegreesToRadians(Pitch), Y = FMath::DegreesToRadians(Yaw);
    // Pitch 0 and yaw 90 give about (0, 1, 0). Roll is left out because turning about the forward
    // axis does not move that axis.
    return FVector(std::cos(P) * std::cos(Y), std::cos(P) * std::sin(Y), std::sin(P));
}

float FRotator::NormalizeAxis(float Angle)
{
    // fmod keeps the sign, so both ends need folding into (-180, 180]: -190 becomes 170, and 540
    // becomes 180.
    Angle = std::fmod(Angle, 360.f);
    if (Angle < 0.f) Angle += 360.f;
    if (Angle > 180.f) Angle -= 360.f;
    return Angle;
}

FLinearColor FLinearColor::LinearRGBToHSV() const
{
    float Max = std::max({R, G, B}), Min = std::min({R, G, B}), Range = Max - Min;
    float Hue = 0.f;
    if (Range > 0.f)
    {
        // Negative between magenta and red: (1, 0, 0.5) gives -0.5, then -30 degrees, which the
        // wrap below turns into 330.
        if (Max == R) Hue = std::fmod((G - B) / Range, 6.f);
        else if (Max == G) Hue = (B - R) / Range + 2.f;
        else Hue = (R - G) / Range + 4.f;
        Hue *= 60.f;
        if (Hue < 0.f) Hue += 360.f;
    }
    // Black has a Max of 0, so the division is skipped.
    float Sat = Max > 0.f ? Range / Max : 0.f;
    return FLinearColor(Hue, Sat, Max, A);
}

FLinearColor FLinearColor::HSVToLinearRGB() const
{
    float Hue = std::fmod(R, 360.f);
    if (Hue < 0.f) Hue += 360.f;
    // Hue 90 at full saturation and value gives C = 1, X = 0.5 and M = 0, hence (0.5, 1, 0) from
    // sector 1.
    float C = B * G, X = C * (1.f - std::fabs(std::fmod(Hue / 60.f, 2.f) - 1.f)), M = B - C;
    float Rr = 0, Gg = 0, Bb = 0;
    // Adding 360 to a tiny negative hue can round to exactly 360, which is sector 6; the remainder
    // maps it back to 0.
    switch (static_cast<int>(Hue / 60.f) % 6)
    {
    case 0: Rr = C, Gg = X; break;
    case 1: Rr = X, Gg = C; break;
    case 2: Gg = C, Bb = X; break;
    case 3: Gg = X, Bb = C; break;
    case 4: Rr = X, Bb = C; break;
    default: Rr = C, Bb = X; break;
    }
    return FLinearColor(Rr + M, Gg + M, Bb + M, A);
}

FLinearColor FLinearColor::LerpUsingHSV(const FLinearColor& From, const FLinearColor& To, float Progress)
{
    FLinearColor A = From.LinearRGBToHSV(), B = To.LinearRGBToHSV();
    float FromHue = A.R, ToHue = B.R;
    // Go the short way round the circle: from 350 to 10 the target becomes 370, so halfway is 360,
    // wrapped to 0 below, and not 180.
    if (std::fabs(FromHue - ToHue) > 180.f)
    {
        if (ToHue > FromHue) FromHue += 360.f;
        else ToHue += 360.f;
    }
    float Hue = std::fmod(FMath::Lerp(FromHue, ToHue, Progress), 360.f);
    if (Hue < 0.f) Hue += 360.f;
    FLinearColor Result =
        FLinearColor(Hue, FMath::Lerp(A.G, B.G, Progress), FMath::Lerp(A.B, B.B, Progress)).HSVToLinearRGB();
    // The HSV colour was built without an alpha, so alpha is blended separately from the inputs.
    Result.A = FMath::Lerp(From.A, To.A, Progress);
    return Result;
}

IMPLEMENT_STRUCT(FVector, CoreUObjectPackage)
{
    B.Member("X", &FVector::X, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Y", &FVector::Y, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Z", &FVector::Z, CPF_BPReadWrite | CPF_EdEditable);
}

IMPLEMENT_STRUCT(FVector2D, CoreUObjectPackage)
{
    B.Member("X", &FVector2D::X, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Y", &FVector2D::Y, CPF_BPReadWrite | CPF_EdEditable);
}

IMPLEMENT_STRUCT(FRotator, CoreUObjectPackage)
{
    B.Member("Pitch", &FRotator::Pitch, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Yaw", &FRotator::Yaw, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Roll", &FRotator::Roll, CPF_BPReadWrite | CPF_EdEditable);
}

IMPLEMENT_STRUCT(FTransform, CoreUObjectPackage)
{
    B.Member("Rotation", &FTransform::Rotation, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Translation", &FTransform::Translation, CPF_BPReadWrite | CPF_EdEditable)
        .Member("Scale3D", &FTransform::Scale3D, CPF_BPReadWrite | CPF_EdEditable);
}

IMPLEMENT_STRUCT(FLinearColor, CoreUObjectPackage)
{
    B.Member("R", &FLinearColor::R, CPF_BPReadWrite | CPF_EdEditable)
        .Member("G", &FLinearColor::G, CPF_BPReadWrite | CPF_EdEditable)
        .Member("B", &FLinearColor::B, CPF_BPReadWrite | CPF_EdEditable)
        .Member("A", &FLinearColor::A, CPF_BPReadWrite | CPF_EdEditable);
}

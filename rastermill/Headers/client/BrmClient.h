#pragma once
// The engine's exported boundary: plain functions with C linkage and the save
// semaphore, the only names librastermill.so shows its host. A view handle is
// a `long` holding the address of a BrmClientView; 0 is no view.
//
// Results: 0 success; 1 an engine exception was caught; -9 the file does not
// exist; for SaveAs also 2 (saved, more than one alpha channel), -6 (failed,
// the output removed), -7 (writing failed) and -8 (opening the output failed,
// or the engine already holds that file); for GetCurrentRasterDataChecked
// -10 (the host's block is too small). Functions without a result let
// engine exceptions (IgcException*) pass to the host.

#include "client/Brastomil.h"
#include "IgcMath/IgcRect.h"

#include <cstdint>

#define BRM_EXPORT extern "C" __attribute__((visibility("default")))

class BrmClientView;
class IgcException;
class BrmClientDoc;
struct ImfOp_DataLevels;

// ---- start and stop; nest, the engine stops at the last DeInit.
BRM_EXPORT void Init();
BRM_EXPORT void DeInit();

// ---- views and documents
BRM_EXPORT long OpenImage(char const* pathName, Brastomil::ImageProperties* imageProperties);
BRM_EXPORT int CreateView(char const* pathName, double resolution, long& view);
BRM_EXPORT long CreatePictureSpecs(char const* pathName, double resolution, BrmClientView*& brmClientView);
BRM_EXPORT void CreateViewClone(long currentView, long& newView);
BRM_EXPORT void DeleteView(long& view);
// Unmangled, yet returning a C++ rect: its callers are C++ (clang warns).
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wreturn-type-c-linkage"
#endif
BRM_EXPORT IgcRect GetRect(BrmClientDoc* brmClientDoc);
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

// ---- queries
BRM_EXPORT Brastomil::ImageRect GetOriginalWidthHeight(long view);
BRM_EXPORT Brastomil::ImageResolution GetDPI(long view);
BRM_EXPORT long GetImageDepth(long view);
BRM_EXPORT unsigned char ImageHasTransIndex(long view);
BRM_EXPORT unsigned char ImageHasAlpha(long view);
BRM_EXPORT long AlphaChannelCount(long view);
BRM_EXPORT long GetPixelType(long view);
BRM_EXPORT long UndoLength(long view);

// ---- pixels
// The view's BGR buffer (not a copy), valid until the next repair resizes
// it, FreeRasterData, a clone made from this view or DeleteView.
BRM_EXPORT void* GetImageData(long& width, long& height, long& colorDepth, long& dataLen, long& view);
BRM_EXPORT void FreeRasterData(long view);
// The image's current state at full resolution: ceil(bits per pixel / 8)
// bytes per pixel, rows from the top; one byte per pixel for types below 8
// bits per pixel. rasterData must hold that many bytes.
BRM_EXPORT void GetCurrentRasterData(long view, void* rasterData);
// What GetCurrentRasterData copies for the current state, which edits such
// as Crop, Rotate and Skew resize (the queries above report the image as
// opened): width, height, bytes per pixel and the block's byte count.
BRM_EXPORT Brastomil::CurrentRasterInfo GetCurrentRasterInfo(long view);
// GetCurrentRasterData into a block of rasterDataSize bytes: 0 when copied;
// -10, with nothing written, when the block is smaller than the byte count.
BRM_EXPORT long GetCurrentRasterDataChecked(long view, void* rasterData, int64_t rasterDataSize);
BRM_EXPORT void CreateRasterData(long view);
BRM_EXPORT void GetCMYKImagePixel(long view, long mouseXPt, long mouseYPt, Brastomil::BoxBackgroundColor& rgbColor,
                                  Brastomil::BoxBackgroundCMYKColor& cmykColor, double docScale,
                                  unsigned char useMaxScale);

// ---- history
BRM_EXPORT void Undo(long view, int undoCount);
BRM_EXPORT void Redo(long view, int redoCount);
// -1 undoes all steps, -2 all but one, otherwise min(count, undo length).
BRM_EXPORT void Clear(long view, int count);

// ---- saving
BRM_EXPORT void Save(long view);
BRM_EXPORT int SaveAs(long view, char const* pathName, long type, long colorMode, double picXScale,
                      double picYScale, double resolution);

// ---- resolution, scale and zoom
BRM_EXPORT void ApplyResolution(long view, double resolution);
BRM_EXPORT void SetImageScale(long view, double picXScale, double picYScale, double resolution);
BRM_EXPORT Brastomil::ImageBoundRect GetBoundingRect(long view, double resolution);
BRM_EXPORT long ApplyZoom(long view, double resolution);

// ---- filter effects
BRM_EXPORT void Invert(long view);
BRM_EXPORT void DeSpeckle(long view);
BRM_EXPORT void FindEdges(long view);
BRM_EXPORT void DeSaturate(long view);
BRM_EXPORT void GaussianBlur(long view, long radius);
BRM_EXPORT void UnsharpMask(long view, long amount, long radius, long threshold);
BRM_EXPORT void Solarize(long view, long threshold);
BRM_EXPORT void Diffuse(long view, long radius, long mode);
BRM_EXPORT void Emboss(long view, long radius, long angle, long amount);
BRM_EXPORT void EmbossingEffects(long view, long mode);
BRM_EXPORT void EdgeDetection(long view, long mode);
BRM_EXPORT void LaplacianEdge(long view, long mode);
BRM_EXPORT void ShiftAndDifference(long view, long mode);
BRM_EXPORT void GradientDirectional(long view, long mode);
BRM_EXPORT void TraceContour(long view, long level, bool invert);
BRM_EXPORT void AddNoise(long view, long amount, long noiseType, long grayScale);
BRM_EXPORT void Median(long view, long radiusValue, long grayScaleValue);
BRM_EXPORT void CenterSpot(long view, long intensityValue, long radiusValue, long rightValue, long leftValue);

// ---- adjustments; the setting bytes are signed.
BRM_EXPORT void BrightnessContrast(long view, int brightnessValue, int contrastValue);
BRM_EXPORT void ChangePixelType(long view, long colorMode);
BRM_EXPORT void ColorBalance(long view, int8_t const* colorSettings, bool preserveLuminosity);
BRM_EXPORT void HueSaturation(long view, int hueValue, int saturationValue, int lightnessValue);
BRM_EXPORT void SelectiveColor(long view, int8_t const* selectiveColor, int absolute);
BRM_EXPORT void GammaCorrection(long view, int gammaCorrection);
BRM_EXPORT void Threshold(long view, int thresholdLevel);
BRM_EXPORT void Posterize(long view, int posterizeLevel);
BRM_EXPORT void Levels(long view, int count, ImfOp_DataLevels const* channeldata);
BRM_EXPORT void Curves(long view, unsigned char const* ch0, unsigned char const* ch1, unsigned char const* ch2,
                       unsigned char const* ch3);

// ---- geometry
BRM_EXPORT void Crop(long view, long top, long left, long bottom, long right);
BRM_EXPORT void Rotate(long view, float rotation, Brastomil::BoxBGColorModel boxBackgroundColor);
BRM_EXPORT void Skew(long view, float skew, Brastomil::BoxBGColorModel boxBackgroundColor);
BRM_EXPORT void Flip(long view, unsigned char hFlip, unsigned char vFlip);

// ---- harness hook, outside the host's interface: the number of worker
// threads the engine starts with; takes effect at the first Init.
BRM_EXPORT void Test_NumWorkers(int count);
// The engine's message behind the last failure code of OpenImage,
// CreateView, CreatePictureSpecs or SaveAs (its causes after it), "" when
// that code had no exception behind it; valid until the next such call.
BRM_EXPORT char const* Test_LastFailureMessage();
// The message of an engine exception the host caught, each cause's message
// after it; valid until the next call.
BRM_EXPORT char const* Test_ExceptionText(IgcException const* e);
// Called with the share of the pixels saved (0 to 1) at each progress notice
// of a save; on the thread that sends the notice (a worker's, or the host's
// without workers). Null: none.
BRM_EXPORT void Test_SaveProgressHook(void (*hook)(double fractionDone));

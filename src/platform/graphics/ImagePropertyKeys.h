/*
 * Gives writers and readers of image properties one shared spelling for every key. The top-level
 * keys describe the picture as a whole, while the names in braces lead to nested dictionaries that
 * hold the keys listed under each group. The same text can stand at two levels, so a key has
 * meaning only together with the dictionary it is looked up in. The type identifiers at the end
 * are not keys: ImageSource gives one to the data it recognises and picks the codec by comparing
 * against it. Each constant is a view of a literal, so it costs nothing at start-up but must be
 * turned into a std::string where an owned key is needed.
 */
#pragma once

#include <string_view>

// Keys of image-properties dictionaries (ImageSource::propertiesAtIndex, the properties given
// to ImageDestination::addImage) and of the destination options. The texts are the ones the
// rest of the system reads and writes.

// Top level.
inline constexpr std::string_view kImagePropertyFileSize = "FileSize";
// ImageSource reads both sizes as integers and takes a missing one as 0, which makes its thumbnail
// helper ask for no shrinking.
inline constexpr std::string_view kImagePropertyPixelWidth = "PixelWidth";
inline constexpr std::string_view kImagePropertyPixelHeight = "PixelHeight";
inline constexpr std::string_view kImagePropertyDepth = "Depth";
// ImageSource fills this from the "{TIFF}" group only when the codec has not set it, and
// thumbnails take a missing value as 1, upright.
inline constexpr std::string_view kImagePropertyOrientation = "Orientation";
// When the codec gives no value, ImageSource copies the "{TIFF}" resolution here, but only if that
// is counted per inch: 300 with unit 2 becomes 300, while 118 with unit 3 (centimetres) is not
// carried over.
inline constexpr std::string_view kImagePropertyDPIWidth = "DPIWidth";
inline constexpr std::string_view kImagePropertyDPIHeight = "DPIHeight";
inline constexpr std::string_view kImagePropertyColorModel = "ColorModel";
inline constexpr std::string_view kImagePropertyProfileName = "ProfileName";
inline constexpr std::string_view kImagePropertyHasAlpha = "HasAlpha";
inline constexpr std::string_view kImagePropertyIsFloat = "IsFloat";
inline constexpr std::string_view kImagePropertyIsIndexed = "IsIndexed";

// These are values stored under "ColorModel", not keys.
inline constexpr std::string_view kImagePropertyColorModelRGB = "RGB";
inline constexpr std::string_view kImagePropertyColorModelGray = "Gray";
inline constexpr std::string_view kImagePropertyColorModelCMYK = "CMYK";

// Groups.
inline constexpr std::string_view kImagePropertyTIFFDictionary = "{TIFF}";
// The braces are part of the text and keep a group's name distinct from a plain key in the same
// dictionary.
inline constexpr std::string_view kImagePropertyExifDictionary = "{Exif}";
inline constexpr std::string_view kImagePropertyGPSDictionary = "{GPS}";
inline constexpr std::string_view kImagePropertyIPTCDictionary = "{IPTC}";
inline constexpr std::string_view kImagePropertyJFIFDictionary = "{JFIF}";
inline constexpr std::string_view kImagePropertyPNGDictionary = "{PNG}";

// "{TIFF}".
inline constexpr std::string_view kImagePropertyTIFFCompression = "Compression";
inline constexpr std::string_view kImagePropertyTIFFPhotometricInterpretation = "PhotometricInterpretation";
inline constexpr std::string_view kImagePropertyTIFFDocumentName = "DocumentName";
inline constexpr std::string_view kImagePropertyTIFFImageDescription = "ImageDescription";
inline constexpr std::string_view kImagePropertyTIFFMake = "Make";
inline constexpr std::string_view kImagePropertyTIFFModel = "Model";
// Spelled like the top-level key, so only the dictionary searched tells the two apart.
inline constexpr std::string_view kImagePropertyTIFFOrientation = "Orientation";
inline constexpr std::string_view kImagePropertyTIFFXResolution = "XResolution";
inline constexpr std::string_view kImagePropertyTIFFYResolution = "YResolution";
// In TIFF, 2 stands for inches and 3 for centimetres. ImageSource takes a missing unit as 2, the
// standard's default.
inline constexpr std::string_view kImagePropertyTIFFResolutionUnit = "ResolutionUnit";
inline constexpr std::string_view kImagePropertyTIFFSoftware = "Software";
inline constexpr std::string_view kImagePropertyTIFFDateTime = "DateTime";
inline constexpr std::string_view kImagePropertyTIFFArtist = "Artist";
inline constexpr std::string_view kImagePropertyTIFFHostComputer = "HostComputer";
inline constexpr std::string_view kImagePropertyTIFFCopyright = "Copyright";

// "{Exif}" (the keys the information bar and metadata panel read; more are passed through).
inline constexpr std::string_view kImagePropertyExifExposureTime = "ExposureTime";
inline constexpr std::string_view kImagePropertyExifFNumber = "FNumber";
inline constexpr std::string_view kImagePropertyExifExposureProgram = "ExposureProgram";
inline constexpr std::string_view kImagePropertyExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr std::string_view kImagePropertyExifVersion = "ExifVersion";
inline constexpr std::string_view kImagePropertyExifDateTimeOriginal = "DateTimeOriginal";
inline constexpr std::string_view kImagePropertyExifDateTimeDigitized = "DateTimeDigitized";
// EXIF states this on the logarithmic APEX scale, unlike FNumber: f/2.8 is about 3 here, as 2 *
// log2(2.8) is roughly 2.97.
inline constexpr std::string_view kImagePropertyExifApertureValue = "ApertureValue";
inline constexpr std::string_view kImagePropertyExifMeteringMode = "MeteringMode";
inline constexpr std::string_view kImagePropertyExifFlash = "Flash";
inline constexpr std::string_view kImagePropertyExifFocalLength = "FocalLength";
inline constexpr std::string_view kImagePropertyExifColorSpace = "ColorSpace";
// A size recorded in the metadata, which can go stale when other software resizes the picture.
// ImageSource does its size arithmetic with PixelWidth and PixelHeight instead.
inline constexpr std::string_view kImagePropertyExifPixelXDimension = "PixelXDimension";
inline constexpr std::string_view kImagePropertyExifPixelYDimension = "PixelYDimension";
inline constexpr std::string_view kImagePropertyExifExposureMode = "ExposureMode";
inline constexpr std::string_view kImagePropertyExifWhiteBalance = "WhiteBalance";
inline constexpr std::string_view kImagePropertyExifLensModel = "LensModel";

// "{GPS}".
inline constexpr std::string_view kImagePropertyGPSLatitude = "Latitude";
// EXIF records the hemisphere as a letter beside the coordinate, so 33.9 with "S" lies south of
// the equator. Change the two together.
inline constexpr std::string_view kImagePropertyGPSLatitudeRef = "LatitudeRef";
inline constexpr std::string_view kImagePropertyGPSLongitude = "Longitude";
inline constexpr std::string_view kImagePropertyGPSLongitudeRef = "LongitudeRef";
inline constexpr std::string_view kImagePropertyGPSAltitude = "Altitude";
// In EXIF, 0 means above sea level and 1 below it.
inline constexpr std::string_view kImagePropertyGPSAltitudeRef = "AltitudeRef";

// "{IPTC}".
inline constexpr std::string_view kImagePropertyIPTCKeywords = "Keywords";
// The slash belongs to the IPTC name and does not separate a group from a key.
inline constexpr std::string_view kImagePropertyIPTCCaptionAbstract = "Caption/Abstract";
inline constexpr std::string_view kImagePropertyIPTCByline = "By-line";
inline constexpr std::string_view kImagePropertyIPTCCopyrightNotice = "CopyrightNotice";

// "{JFIF}".
inline constexpr std::string_view kImagePropertyJFIFVersion = "JFIFVersion";
inline constexpr std::string_view kImagePropertyJFIFXDensity = "XDensity";
inline constexpr std::string_view kImagePropertyJFIFYDensity = "YDensity";
// In JFIF, 0 means the densities give only the pixel aspect ratio, 1 dots per inch and 2 dots per
// centimetre, so a density of 72 is 72 dpi only with unit 1.
inline constexpr std::string_view kImagePropertyJFIFDensityUnit = "DensityUnit";
inline constexpr std::string_view kImagePropertyJFIFIsProgressive = "IsProgressive";

// "{PNG}".
inline constexpr std::string_view kImagePropertyPNGGamma = "Gamma";
// PNG defines 0 for no interlacing and 1 for Adam7.
inline constexpr std::string_view kImagePropertyPNGInterlaceType = "InterlaceType";
// PNG counts per metre, so 300 dpi is stored as 11811 (300 / 0.0254, rounded).
inline constexpr std::string_view kImagePropertyPNGXPixelsPerMeter = "XPixelsPerMeter";
inline constexpr std::string_view kImagePropertyPNGYPixelsPerMeter = "YPixelsPerMeter";
inline constexpr std::string_view kImagePropertyPNGsRGBIntent = "sRGBIntent";

// Destination options, given with the image's properties to ImageDestination::addImage.
inline constexpr std::string_view kImageDestinationLossyCompressionQuality =
    "kCGImageDestinationLossyCompressionQuality";

// Type identifiers.
inline constexpr std::string_view kImageTypeJPEG = "public.jpeg";
// A new identifier also needs an entry in ImageSource::typeIdentifiers and, unless QtImageCodec is
// to handle it, branches of its own where ImageSource chooses the codec.
inline constexpr std::string_view kImageTypePNG = "public.png";
inline constexpr std::string_view kImageTypeTIFF = "public.tiff";
inline constexpr std::string_view kImageTypeBMP = "com.microsoft.bmp";
inline constexpr std::string_view kImageTypeGIF = "com.compuserve.gif";
inline constexpr std::string_view kImageTypeWebP = "org.webmproject.webp";
inline constexpr std::string_view kImageTypeJPEG2000 = "public.jpeg-2000";
inline constexpr std::string_view kImageTypeTGA = "com.truevision.tga-image";
inline constexpr std::string_view kImageTypeICO = "com.microsoft.ico";
// One identifier covers the camera raw formats together, so the maker's format cannot be told from
// it.
inline constexpr std::string_view kImageTypeRaw = "public.camera-raw-image";
inline constexpr std::string_view kImageTypeOpenEXR = "com.ilm.openexr-image";
inline constexpr std::string_view kImageTypePhotoshop = "com.adobe.photoshop-image";

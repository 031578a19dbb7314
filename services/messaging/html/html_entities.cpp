/*
 * Decodes character entities in one left-to-right scan, using a fixed table and a hash index from
 * entity text to table position. ReplaceHtmlEntities copies plain text up to each "&", asks
 * EntityAt whether a known entity starts there, and appends its replacement or the bare "&". The
 * position in the table matters as well as the text, since it decides what happens to an entity
 * that only appears once "&amp;" has been decoded. The index is built once and then only read.
 */
#include "services/messaging/html/html_entities.h"

#include <array>
#include <unordered_map>

namespace Lumvik::messaging {
namespace {

// The order is part of the behaviour. Entries before "&amp;" (index 19) are not decoded when
// "&amp;" produces their "&", and entries after it are: "&amp;aacute;" (index 11) becomes
// "&aacute;", but "&amp;aring;" (index 20) becomes a single letter. Moving a row across "&amp;"
// changes results.
constexpr HtmlEntity kEntities[] = {
    {u"&#43;", u'+'},         {u"&#153;", u'\u2122'},   {u"&#160;", u' '},        {u"&#163;", u'\u00A3'},
    {u"&#164;", u'\u00A4'},   {u"&#165;", u'\u00A5'},   {u"&#169;", u'\u00A9'},   {u"&#174;", u'\u00AE'},
    {u"&#176;", u'\u00B0'},   {u"&#177;", u'\u00B1'},   {u"&Aacute;", u'\u00C1'}, {u"&aacute;", u'\u00E1'},
    {u"&acirc;", u'\u00E2'},  {u"&Acirc;", u'\u00C2'},  {u"&acute;", u'\u00B4'},  {u"&AElig;", u'\u00C6'},
    {u"&aelig;", u'\u00E6'},  {u"&agrave;", u'\u00E0'}, {u"&Agrave;", u'\u00C0'}, {u"&amp;", u'&'},
    {u"&aring;", u'\u00E5'},  {u"&Aring;", u'\u00C5'},  {u"&atilde;", u'\u00E3'}, {u"&Atilde;", u'\u00C3'},
    {u"&Auml;", u'\u00C4'},   {u"&auml;", u'\u00E4'},   {u"&bdquo;", u'\u201E'},  {u"&brvbar;", u'\u00A6'},
    {u"&bull;", u'\u2022'},   {u"&ccedil;", u'\u00E7'}, {u"&Ccedil;", u'\u00C7'}, {u"&cedil;", u'\u00B8'},
    {u"&cent;", u'\u00A2'},   {u"&circ;", u'\u02C6'},   {u"&copy;", u'\u00A9'},   {u"&curren;", u'\u00A4'},
    {u"&dagger;", u'\u2020'}, {u"&Dagger;", u'\u2021'}, {u"&deg;", u'\u00B0'},    {u"&divide;", u'\u00F7'},
    {u"&eacute;", u'\u00E9'}, {u"&Eacute;", u'\u00C9'}, {u"&Ecirc;", u'\u00CA'},  {u"&ecirc;", u'\u00EA'},
    {u"&Egrave;", u'\u00C8'}, {u"&egrave;", u'\u00E8'}, {u"&emsp;", u' '},        {u"&ensp;", u' '},
    {u"&ETH;", u'\u00D0'},    {u"&eth;", u'\u00F0'},    {u"&euml;", u'\u00EB'},   {u"&Euml;", u'\u00CB'},
    {u"&euro;", u'\u20AC'},   {u"&fnof;", u'\u0192'},   {u"&frac12;", u'\u00BD'}, {u"&frac14;", u'\u00BC'},
    {u"&frac34;", u'\u00BE'}, {u"&gt;", u'>'},          {u"&hellip;", u'\u2026'}, {u"&Iacute;", u'\u00CD'},
    {u"&iacute;", u'\u00ED'}, {u"&Icirc;", u'\u00CE'},  {u"&icirc;", u'\u00EE'},  {u"&iexcl;", u'\u00A1'},
    {u"&igrave;", u'\u00EC'}, {u"&Igrave;", u'\u00CC'}, {u"&image;", u'I'},       {u"&iquest;", u'\u00BF'},
    {u"&iuml;", u'\u00EF'},   {u"&Iuml;", u'\u00CF'},   {u"&laquo;", u'\u00AB'},  {u"&ldquo;", u'\u201C'},
    {u"&lsaquo;", u'\u2039'}, {u"&lsquo;", u'\u2018'},  {u"&lt;", u'<'},          {u"&macr;", u'\u00AF'},
    {u"&mdash;", u'\u2014'},  {u"&micro;", u'\u00B5'},  {u"&middot;", u'\u00B7'}, {u"&minus;", u'-'},
    {u"&nbsp;", u' '},        {u"&ndash;", u'\u2013'},  {u"&not;", u'\u00AC'},    {u"&Ntilde;", u'\u00D1'},
    {u"&ntilde;", u'\u00F1'}, {u"&Oacute;", u'\u00D3'}, {u"&oacute;", u'\u00F3'}, {u"&Ocirc;", u'\u00D4'},
    {u"&ocirc;", u'\u00F4'},  {u"&OElig;", u'\u0152'},  {u"&oelig;", u'\u0153'},  {u"&Ograve;", u'\u00D2'},
    {u"&ograve;", u'\u00F2'}, {u"&ordf;", u'\u00AA'},   {u"&ordm;", u'\u00BA'},   {u"&Oslash;", u'\u00D8'},
    {u"&oslash;", u'\u00F8'}, {u"&otilde;", u'\u00F5'}, {u"&Otilde;", u'\u00D5'}, {u"&Ouml;", u'\u00D6'},
    {u"&ouml;", u'\u00F6'},   {u"&para;", u'\u00B6'},   {u"&permil;", u'\u2030'}, {u"&plusmn;", u'\u00B1'},
    {u"&pound;", u'\u00A3'},  {u"&quot;", u'"'},        {u"&raquo;", u'\u00BB'},  {u"&rdquo;", u'\u201D'},
    {u"&real;", u'R'},        {u"&reg;", u'\u00AE'},    {u"&rsaquo;", u'\u203A'}, {u"&rsquo;", u'\u2019'},
    {u"&sbquo;", u'\u201A'},  {u"&scaron;", u'\u0161'}, {u"&Scaron;", u'\u0160'}, {u"&sect;", u'\u00A7'},
    {u"&shy;", u'\u00AD'},    {u"&sup1;", u'\u00B9'},   {u"&sup2;", u'\u00B2'},   {u"&sup3;", u'\u00B3'},
    {u"&szlig;", u'\u00DF'},  {u"&thinsp;", u' '},      {u"&thorn;", u'\u00FE'},  {u"&THORN;", u'\u00DE'},
    {u"&tilde;", u'\u02DC'},  {u"&times;", u'\u00D7'},  {u"&trade;", u'\u2122'},  {u"&uacute;", u'\u00FA'},
    {u"&Uacute;", u'\u00DA'}, {u"&ucirc;", u'\u00FB'},  {u"&Ucirc;", u'\u00DB'},  {u"&ugrave;", u'\u00F9'},
    {u"&Ugrave;", u'\u00D9'}, {u"&uml;", u'\u00A8'},    {u"&uuml;", u'\u00FC'},   {u"&Uuml;", u'\u00DC'},
    {u"&yacute;", u'\u00FD'}, {u"&Yacute;", u'\u00DD'}, {u"&yen;", u'\u00A5'},    {u"&yuml;", u'\u00FF'},
    {u"&Yuml;", u'\u0178'},
};
// Stops the build when a row is added or dropped without changing the count here.
static_assert(std::size(kEntities) == 141);

// Bounds the search for ";" after an "&". A longer entity added to the table would never be found
// unless this grows with it.
constexpr std::size_t kLongestEntity = 8;  // "&thinsp;"

// Where each entity text stands in the table.
const std::unordered_map<std::u16string_view, std::size_t>& EntityIndex() {
  // Built on the first call, which the language makes safe between threads. The keys are views
  // into string literals, so they stay valid for the whole run.
  static const auto index = [] {
    std::unordered_map<std::u16string_view, std::size_t> result;
    for (std::size_t i = 0; i < std::size(kEntities); ++i) result.emplace(kEntities[i].text, i);
    return result;
  }();
  return index;
}

// The largest possible index, so it also compares greater than kAmpersandIndex and has to be ruled
// out before any order test.
constexpr std::size_t kNotAnEntity = static_cast<std::size_t>(-1);

// The table index of the entity "&" + `afterAmpersand` starts with, and its
// length with the "&", or kNotAnEntity.
std::size_t EntityAt(std::u16string_view afterAmpersand, std::size_t& length) {
  // Looks at 7 characters at most, so a stray "&" in a long text costs little. For "lt; x" the
  // semicolon is at 2, the key becomes "&lt;" and the length 4.
  const std::size_t semicolon = afterAmpersand.substr(0, kLongestEntity - 1).find(u';');
  if (semicolon == std::u16string_view::npos) return kNotAnEntity;
  // The "&" is put in front here because the caller may ask about text that has none in the
  // source, such as the "lt;" that follows "&amp;".
  std::u16string key(1, u'&');
  key.append(afterAmpersand.substr(0, semicolon + 1));
  const auto found = EntityIndex().find(key);
  if (found == EntityIndex().end()) return kNotAnEntity;
  // Written only when an entity is found; otherwise the caller's value stays as it was.
  length = key.size();
  return found->second;
}

// Going through EntityIndex() makes sure the index exists before it is read during start-up.
const std::size_t kAmpersandIndex = EntityIndex().at(u"&amp;");

}  // namespace

std::span<const HtmlEntity> HtmlEntityTable() { return kEntities; }

// Entity texts never overlap (each starts with "&" and holds no other), so
// one pass gives what the ordered passes give, once the one replacement that
// makes new text is followed: the "&" that "&amp;" leaves forms an entity
// with the text after it, which is replaced when that entity comes later in
// the table (its pass runs after the "&amp;" pass) and kept otherwise.
std::u16string ReplaceHtmlEntities(std::u16string_view text) {
  std::u16string result;
  // One reservation is enough: each replacement is a single unit for an entity of at least four,
  // so the result is never longer than the input.
  result.reserve(text.size());
  std::size_t position = 0;
  while (position < text.size()) {
    const std::size_t ampersand = text.find(u'&', position);
    if (ampersand == std::u16string_view::npos) break;
    result.append(text.substr(position, ampersand - position));
    std::size_t length = 0;
    const std::size_t entity = EntityAt(text.substr(ampersand + 1), length);
    if (entity == kNotAnEntity) {
      // Only the "&" is consumed, so an entity right behind it is still seen: "&&lt;" gives "&<".
      result.push_back(u'&');
      position = ampersand + 1;
      continue;
    }
    position = ampersand + length;
    if (entity != kAmpersandIndex) {
      result.push_back(kEntities[entity].replacement);
      continue;
    }
    std::size_t joinedLength = 0;
    const std::size_t joined = EntityAt(text.substr(position), joinedLength);
    // The test against kNotAnEntity must stay, as that value would pass the second comparison.
    if (joined != kNotAnEntity && joined > kAmpersandIndex) {
      result.push_back(kEntities[joined].replacement);
      // joinedLength counts an "&" that the source does not hold at this place, hence the minus
      // one. In "&amp;lt;" the position is 5 after "&amp;", the joined length is 4, and 5 + 3 = 8
      // is the end of the text.
      position += joinedLength - 1;
    } else {
      // The text after it is scanned as ordinary text, so "&amp;amp;lt;" gives "&amp;lt;" and is
      // not decoded further.
      result.push_back(u'&');
    }
  }
  if (position < text.size()) result.append(text.substr(position));
  return result;
}

}  // namespace Lumvik::messaging

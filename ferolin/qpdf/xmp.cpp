/*
 * Edits an XMP packet as plain text, without an XML parser. A property is looked for as an element
 * first, then as an attribute, and the first form found is overwritten in place; a title, creator
 * or modification date found in neither form is gathered and inserted before the closing rdf:RDF
 * tag. The helpers hand back positions as first and one past last, which hold only until the
 * string is next changed, so each replacement searches anew.
 */
#include "ferolin/qpdf/xmp.h"

#include <optional>

namespace ferolin {
namespace {

// Works character by character, so the ampersand of an entity just written is not escaped again:
// A&B becomes A&amp;B. Double quotes are escaped too, because the result may land in an attribute
// value.
std::string escaped(const std::string& text) {
    std::string result;
    for (char c : text) {
        switch (c) {
            case '&': result += "&amp;"; break;
            case '<': result += "&lt;"; break;
            case '>': result += "&gt;"; break;
            case '"': result += "&quot;"; break;
            default: result += c;
        }
    }
    return result;
}

// Where `name` is written as an element (<name>…</name> or <name/>): first and one past last.
std::optional<std::pair<std::size_t, std::size_t>> element_span(const std::string& xml, const std::string& name) {
    for (std::size_t at = xml.find("<" + name); at != std::string::npos; at = xml.find("<" + name, at + 1)) {
        // The character after the name must end it, else a longer name that starts alike would
        // match. At the end of the string '\0' takes its place and is rejected.
        const char next = at + name.size() + 1 < xml.size() ? xml[at + name.size() + 1] : '\0';
        if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\r' && next != '\n') continue;
        const std::size_t open_end = xml.find('>', at);
        if (open_end == std::string::npos) return std::nullopt;
        if (xml[open_end - 1] == '/') return std::pair(at, open_end + 1);
        const std::size_t close = xml.find("</" + name + ">", open_end);
        if (close == std::string::npos) return std::nullopt;
        // The closing tag is three characters longer than the name: for dc:title, with 8, the span
        // ends 11 past the tag's start.
        return std::pair(at, close + name.size() + 3);
    }
    return std::nullopt;
}

// Where `name` is written as an attribute value (name="…"): the value's first and one past last.
std::optional<std::pair<std::size_t, std::size_t>> attribute_span(const std::string& xml, const std::string& name) {
    for (std::size_t at = xml.find(name + "="); at != std::string::npos; at = xml.find(name + "=", at + 1)) {
        const char before = at > 0 ? xml[at - 1] : '\0';
        // Whitespace must come before the name, so the tail of a longer attribute name is passed
        // over.
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n') continue;
        const std::size_t quote_at = at + name.size() + 1;
        if (quote_at >= xml.size()) return std::nullopt;
        // The value ends at the same quote character that opened it, single or double.
        const std::size_t close = xml.find(xml[quote_at], quote_at + 1);
        if (close == std::string::npos) return std::nullopt;
        return std::pair(quote_at + 1, close);
    }
    return std::nullopt;
}

// Replaces the property `name` wherever it is written; returns whether it was.
bool replace_property(std::string& xml, const std::string& name, const std::string& element,
                      const std::string& value) {
    if (const auto span = element_span(xml, name)) {
        xml.replace(span->first, span->second - span->first, element);
        return true;
    }
    if (const auto span = attribute_span(xml, name)) {
        xml.replace(span->first, span->second - span->first, value);
        return true;
    }
    return false;
}

}  // namespace

std::string updated_xmp(const std::string& packet, const std::string& title, const std::string& author,
                        const std::string& date) {
    std::string xml = packet;
    const std::string title_element =
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + escaped(title) + "</rdf:li></rdf:Alt></dc:title>";
    const std::string creator_element = "<dc:creator><rdf:Seq><rdf:li>" + escaped(author) + "</rdf:li></rdf:Seq></dc:creator>";
    // The date goes in unescaped, here and as an attribute value, so it must hold no markup
    // characters.
    const std::string date_element = "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>";
    std::string missing_dc, missing_xmp;
    if (!replace_property(xml, "dc:title", title_element, escaped(title))) missing_dc += title_element;
    // A creator written as an attribute cannot hold a sequence; the element replaces it.
    if (const auto span = attribute_span(xml, "dc:creator")) xml.erase(span->first - 12, span->second - span->first + 13);
    if (!replace_property(xml, "dc:creator", creator_element, "")) missing_dc += creator_element;
    if (!replace_property(xml, "xmp:ModifyDate", date_element, date)) missing_xmp += date_element;
    replace_property(xml, "xmp:MetadataDate", "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>", date);
    std::string added;
    if (!missing_dc.empty())
        added += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" + missing_dc +
                 "</rdf:Description>";
    if (!missing_xmp.empty())
        added += "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">" + missing_xmp +
                 "</rdf:Description>";
    // Looked up only now, since the replacements above shift positions. A packet without this
    // closing tag gets nothing inserted.
    const std::size_t end = xml.rfind("</rdf:RDF>");
    if (!added.empty() && end != std::string::npos) xml.insert(end, added);
    return xml;
}

}  // namespace ferolin

#include "ferolin/operations/forms.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <fstream>
#include <sstream>

#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include "ferolin/base/letters.h"
#include "ferolin/base/paths.h"
#include "ferolin/operations/conventions.h"
#include "ferolin/operations/form_appearance.h"
#include "ferolin/operations/form_reading.h"
#include "ferolin/operations/protection.h"
#include "ferolin/qpdf/qpdf_input.h"

namespace ferolin {
namespace {

// Field flags (/Ff), by their bit.
constexpr int READ_ONLY = 1 << 0;
constexpr int REQUIRED = 1 << 1;
constexpr int MULTILINE = 1 << 12;
constexpr int PASSWORD = 1 << 13;
constexpr int FILE_SELECT = 1 << 20;
constexpr int COMB = 1 << 24;
constexpr int COMBO = 1 << 17;
constexpr int EDIT = 1 << 18;

std::string without_slash(const std::string& name) {
    return !name.empty() && name[0] == '/' ? name.substr(1) : name;
}

std::string text_of(QPDFObjectHandle object) {
    return object.isString() ? object.getUTF8Value() : object.isName() ? without_slash(object.getName()) : "";
}

bool all_digits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A field of the document with the objects that fill it.
struct DocumentField {
    FormField field;
    QPDFFormFieldObjectHelper helper;
    std::vector<QPDFAnnotationObjectHelper> widgets;
};

std::vector<FieldOption> choice_options(QPDFFormFieldObjectHelper& field) {
    std::vector<FieldOption> options;
    QPDFObjectHandle listed = field.getInheritableFieldValue("/Opt");
    if (!listed.isArray()) return options;
    for (auto& item : listed.aitems()) {
        if (item.isArray() && item.getArrayNItems() >= 2)
            options.push_back({text_of(item.getArrayItem(0)), text_of(item.getArrayItem(1))});
        else
            options.push_back({text_of(item), text_of(item)});
    }
    return options;
}

// The states that a check box or radio button's widgets can show, "Off" left out.
std::vector<std::string> on_states(std::vector<QPDFAnnotationObjectHelper>& widgets) {
    std::vector<std::string> states;
    for (auto& widget : widgets) {
        QPDFObjectHandle normal = widget.getAppearanceDictionary().getKey("/N");
        if (!normal.isDictionary()) continue;
        for (const std::string& key : normal.getKeys()) {
            const std::string state = without_slash(key);
            if (state != "Off" && std::find(states.begin(), states.end(), state) == states.end())
                states.push_back(state);
        }
    }
    return states;
}

std::vector<FieldOption> radio_options(QPDFFormFieldObjectHelper& field,
                                       std::vector<QPDFAnnotationObjectHelper>& widgets) {
    // A group may name its states by number and keep their texts in /Opt.
    QPDFObjectHandle texts = field.getInheritableFieldValue("/Opt");
    std::vector<FieldOption> options;
    for (const std::string& state : on_states(widgets)) {
        std::string shown = state;
        if (texts.isArray() && all_digits(state) && state.size() < 6) {
            const int index = std::stoi(state);
            if (index < texts.getArrayNItems()) shown = text_of(texts.getArrayItem(index));
        }
        options.push_back({state, shown});
    }
    return options;
}

std::string button_state(QPDFFormFieldObjectHelper& field, std::vector<QPDFAnnotationObjectHelper>& widgets) {
    QPDFObjectHandle value = field.getValue();
    if (value.isName()) return without_slash(value.getName());
    for (auto& widget : widgets) {
        const std::string shown = widget.getAppearanceState();
        if (!shown.empty() && shown != "/Off") return without_slash(shown);
    }
    return "Off";
}

bool computed_by_script(QPDFFormFieldObjectHelper& field) {
    constexpr int DEEPEST = 32;  // a hostile file may make its fields their own ancestors
    QPDFObjectHandle at = field.getObjectHandle();
    for (int depth = 0; depth < DEEPEST && at.isDictionary(); ++depth, at = at.getKey("/Parent"))
        if (at.getKey("/AA").isDictionary() && at.getKey("/AA").hasKey("/C")) return true;
    return false;
}


std::optional<FieldKind> kind_of(QPDFFormFieldObjectHelper& field) {
    const std::string type = field.getFieldType();
    const int flags = field.getFlags();
    if (type == "/Tx") return (flags & FILE_SELECT) ? std::nullopt : std::optional(FieldKind::text);
    if (type == "/Ch") return (flags & COMBO) ? FieldKind::combo : FieldKind::list;
    if (type == "/Btn" && !field.isPushbutton()) return field.isRadioButton() ? FieldKind::radio : FieldKind::check_box;
    return std::nullopt;  // push buttons, signatures and what is not a known field
}

FormField describe(QPDFFormFieldObjectHelper& field, std::vector<QPDFAnnotationObjectHelper>& widgets, FieldKind kind) {
    FormField described;
    described.full_name = field.getFullyQualifiedName();
    described.kind = kind;
    const int flags = field.getFlags();
    described.required = flags & REQUIRED;
    described.read_only = flags & READ_ONLY;
    described.computed = computed_by_script(field);
    if (kind == FieldKind::text) {
        described.value = field.getValueAsString();
        described.multiline = flags & MULTILINE;
        described.password = flags & PASSWORD;
        QPDFObjectHandle length = field.getInheritableFieldValue("/MaxLen");
        if (length.isInteger() && length.getIntValue() > 0 && length.getIntValue() < (1 << 24))
            described.max_length = static_cast<int>(length.getIntValue());
        described.comb = (flags & COMB) && described.max_length > 0 && !described.multiline && !described.password;
    } else if (kind == FieldKind::check_box) {
        described.value = button_state(field, widgets) == "Off" ? UNCHECKED : CHECKED;
    } else if (kind == FieldKind::radio) {
        described.options = radio_options(field, widgets);
        const std::string state = button_state(field, widgets);
        described.value = state == "Off" ? "" : state;
    } else {
        described.options = choice_options(field);
        described.editable = kind == FieldKind::combo && (flags & EDIT);
        QPDFObjectHandle value = field.getValue();
        described.value = value.isArray() && value.getArrayNItems() > 0 ? text_of(value.getArrayItem(0)) : text_of(value);
    }
    return described;
}

bool is_xfa_only(QPDF& pdf, bool has_fields) {
    QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
    if (!form.isDictionary() || !form.hasKey("/XFA")) return false;
    QPDFObjectHandle needs_rendering = pdf.getRoot().getKey("/NeedsRendering");
    return !has_fields || (needs_rendering.isBool() && needs_rendering.getBoolValue());
}

bool carries_signature(QPDF& pdf) {
    QPDFAcroFormDocumentHelper forms(pdf);
    for (auto& field : forms.getFormFields())
        if (field.getFieldType() == "/Sig" && field.getValue().isDictionary()) return true;
    return false;
}

std::vector<DocumentField> document_fields(QPDF& pdf, const std::string& path) {
    QPDFAcroFormDocumentHelper forms(pdf);
    std::vector<DocumentField> fields;
    if (!forms.hasAcroForm()) return fields;
    const ReadingOrder order = reading_order(pdf);
    // A widget without a name of its own belongs to its parent's field (a radio group's buttons).
    std::vector<std::pair<QPDFFormFieldObjectHelper, std::vector<QPDFAnnotationObjectHelper>>> grouped;
    std::map<QPDFObjGen, std::size_t> group_of;
    for (auto& helper : forms.getFormFields()) {
        QPDFObjectHandle object = helper.getObjectHandle();
        QPDFFormFieldObjectHelper field = helper;
        if (!object.hasKey("/T") && object.getKey("/Parent").isDictionary())
            field = QPDFFormFieldObjectHelper(object.getKey("/Parent"));
        const auto [at, added] = group_of.emplace(field.getObjectHandle().getObjGen(), grouped.size());
        if (added) grouped.push_back({field, {}});
        for (auto& widget : forms.getAnnotationsForField(helper)) grouped[at->second].second.push_back(widget);
    }
    std::map<int, DocumentField> ranked;
    std::map<int, WidgetPlace> first_places;
    for (auto& [helper, widgets] : grouped) {
        const auto kind = kind_of(helper);
        if (!kind) continue;
        int first = -1;
        for (auto& widget : widgets) {
            const QPDFObjGen id = widget.getObjectHandle().getObjGen();
            const auto rank = order.rank.find(id);
            if (rank == order.rank.end() || (first >= 0 && rank->second >= first)) continue;
            first = rank->second;
            first_places[first] = order.places.at(id);
        }
        if (first < 0) continue;  // on no page: nobody can see it
        ranked.emplace(first, DocumentField{describe(helper, widgets, *kind), helper, widgets});
    }
    std::unique_ptr<PrintedLabels> printed;
    for (auto& [rank, field] : ranked) {
        const WidgetPlace& place = first_places[rank];
        field.field.number = static_cast<int>(fields.size()) + 1;
        field.field.page = place.page + 1;
        field.field.label = field.helper.getObjectHandle().getKey("/TU").isString()
                                ? field.helper.getObjectHandle().getKey("/TU").getUTF8Value()
                                : "";
        if (field.field.label.empty()) {
            if (!printed) printed = std::make_unique<PrintedLabels>(path);
            field.field.label = printed->label_for(place);
        }
        if (field.field.label.empty()) field.field.label = field.field.full_name;
        fields.push_back(std::move(field));
    }
    return fields;
}

Form form_of(QPDF& pdf, const std::vector<DocumentField>& fields) {
    Form form;
    for (const auto& field : fields) form.fields.push_back(field.field);
    form.xfa_only = is_xfa_only(pdf, !fields.empty());
    form.signed_form = carries_signature(pdf);
    return form;
}

std::string quoted(const std::string& text) {
    return "„" + text + "“";
}

std::string option_list(const FormField& field) {
    std::string list;
    for (const FieldOption& option : field.options) list += (list.empty() ? "" : ", ") + quoted(option.shown);
    return list;
}

// The value as the user reads it: a choice's text rather than the value stored for it.
std::string shown_value(const FormField& field) {
    for (const FieldOption& option : field.options)
        if (option.value == field.value && !option.shown.empty()) return option.shown;
    return field.value;
}

// The value the form stores for what the user gave: an option's value, whether given as its
// value or as the text shown for it.
std::optional<std::string> offered_value(const FormField& field, const std::string& given) {
    for (const FieldOption& option : field.options)
        if (option.value == given) return option.value;
    for (const FieldOption& option : field.options)
        if (option.shown == given) return option.value;
    return std::nullopt;
}

// The font of every appearance that Ferolin draws, one object for the whole document.
QPDFObjectHandle appearance_font(QPDF& pdf) {
    return pdf.makeIndirectObject(
        QPDFObjectHandle::parse("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"));
}

// "1 0 0 rg" for a /MK colour array; `stroke` gives the stroking operator.
std::string colour_operator(QPDFObjectHandle colour, bool stroke) {
    if (!colour.isArray()) return "";
    const int count = colour.getArrayNItems();
    if (count != 1 && count != 3 && count != 4) return "";
    std::string operands;
    for (auto& item : colour.aitems()) {
        if (!item.isNumber()) return "";
        operands += pdf_number(item.getNumericValue()) + " ";
    }
    if (count == 1) return operands + (stroke ? "G" : "g");
    if (count == 3) return operands + (stroke ? "RG" : "rg");
    return operands + (stroke ? "K" : "k");
}

FieldBox box_of(QPDFFormFieldObjectHelper& field, QPDFAnnotationObjectHelper& widget, const FormField& described) {
    const QPDFObjectHandle::Rectangle rect = widget.getRect();
    FieldBox box;
    box.width = std::abs(rect.urx - rect.llx);
    box.height = std::abs(rect.ury - rect.lly);
    QPDFObjectHandle own = widget.getObjectHandle().getKey("/DA");
    box.default_appearance = own.isString() ? own.getUTF8Value() : field.getDefaultAppearance();
    box.quadding = field.getQuadding();
    box.multiline = described.multiline;
    box.comb = described.comb;
    box.max_length = described.max_length;
    QPDFObjectHandle look = widget.getObjectHandle().getKey("/MK");
    if (look.isDictionary()) {
        box.background = colour_operator(look.getKey("/BG"), false);
        box.border = colour_operator(look.getKey("/BC"), true);
    }
    QPDFObjectHandle border_style = widget.getObjectHandle().getKey("/BS");
    if (border_style.isDictionary() && border_style.getKey("/W").isNumber())
        box.border_width = border_style.getKey("/W").getNumericValue();
    if (box.border_width <= 0) box.border.clear();
    return box;
}

void give_appearance(QPDF& pdf, QPDFObjectHandle font, DocumentField& field, const std::string& shown) {
    const std::string win_ansi = to_win_ansi(code_points(shown)).value_or("");
    for (auto& widget : field.widgets) {
        const FieldBox box = box_of(field.helper, widget, field.field);
        QPDFObjectHandle stream = QPDFObjectHandle::newStream(&pdf, text_appearance(box, win_ansi));
        QPDFObjectHandle dictionary = stream.getDict();
        dictionary.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
        dictionary.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
        dictionary.replaceKey("/BBox", QPDFObjectHandle::newFromRectangle({0, 0, box.width, box.height}));
        QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
        fonts.replaceKey(std::string("/") + APPEARANCE_FONT, font);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/Font", fonts);
        dictionary.replaceKey("/Resources", resources);
        QPDFObjectHandle appearances = QPDFObjectHandle::newDictionary();
        appearances.replaceKey("/N", stream);
        widget.getObjectHandle().replaceKey("/AP", appearances);
        widget.getObjectHandle().removeKey("/AS");
    }
}

// The field's value is `state`; each widget shows it where it has an appearance for it, else "Off".
void show_button_state(DocumentField& field, const std::string& state) {
    field.helper.getObjectHandle().replaceKey("/V", QPDFObjectHandle::newName("/" + state));
    for (auto& widget : field.widgets) {
        QPDFObjectHandle normal = widget.getAppearanceDictionary().getKey("/N");
        const bool shows = normal.isDictionary() && normal.hasKey("/" + state);
        widget.getObjectHandle().replaceKey("/AS", QPDFObjectHandle::newName(shows ? "/" + state : "/Off"));
    }
}

void set_value(QPDF& pdf, QPDFObjectHandle font, DocumentField& field, const std::string& value) {
    FormField& described = field.field;
    switch (described.kind) {
    case FieldKind::check_box: {
        const auto states = on_states(field.widgets);
        show_button_state(field, value == CHECKED && !states.empty() ? states.front() : "Off");
        break;
    }
    case FieldKind::radio:
        show_button_state(field, value.empty() ? "Off" : *offered_value(described, value));
        break;
    case FieldKind::text:
    case FieldKind::combo:
    case FieldKind::list: {
        std::string stored = value;
        std::string shown = value;
        if (described.kind != FieldKind::text) {
            if (const auto offered = offered_value(described, value)) {
                stored = *offered;
                for (const FieldOption& option : described.options)
                    if (option.value == stored) shown = option.shown;
            }
        }
        field.helper.setV(QPDFObjectHandle::newUnicodeString(stored), false);
        field.helper.getObjectHandle().removeKey("/RV");  // rich text would show the old value
        field.helper.getObjectHandle().removeKey("/I");   // the list's selection follows /V
        if (described.password) shown = std::string(code_points(value).size(), '*');
        give_appearance(pdf, font, field, shown);
        break;
    }
    }
    described.value = value;
}

bool has_appearance(QPDFAnnotationObjectHelper& widget) {
    return widget.getAppearanceDictionary().getKey("/N").isStream();
}

// Before the fields become page content, each text shows what it holds: a field whose widget
// has no appearance, or whose form asks viewers to draw them anew, gets one drawn from its value.
void draw_missing_appearances(QPDF& pdf, QPDFObjectHandle font, std::vector<DocumentField>& fields,
                              const std::set<int>& changed) {
    QPDFObjectHandle need = pdf.getRoot().getKey("/AcroForm").getKey("/NeedAppearances");
    const bool redraw_all = need.isBool() && need.getBoolValue();
    for (DocumentField& field : fields) {
        if (changed.count(field.field.number) || field.field.kind == FieldKind::check_box ||
            field.field.kind == FieldKind::radio)
            continue;
        if (!redraw_all && std::all_of(field.widgets.begin(), field.widgets.end(), has_appearance)) continue;
        const auto missing = beyond_win_ansi(code_points(field.field.value));
        if (!missing.empty())
            throw InvalidInputError("Das Feld " + quoted(shown_plainly(field.field.label)) +
                                    " enthält Zeichen, die beim Abschließen nicht dargestellt werden können: " +
                                    name_letters(missing) + ". Bitte das Formular ohne Abschließen speichern.");
        std::string shown = shown_value(field.field);
        if (field.field.password) shown = std::string(code_points(shown).size(), '*');
        give_appearance(pdf, font, field, shown);
    }
}

// Draws the appearance of every field's widgets into its page and ends the form.
void flatten_form(QPDF& pdf) {
    QPDFAcroFormDocumentHelper forms(pdf);
    int drawn = 0;
    for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        const std::vector<QPDFAnnotationObjectHelper> widgets = forms.getWidgetAnnotationsForPage(page);
        if (widgets.empty()) continue;
        std::set<QPDFObjGen> flattened;
        std::string content;
        // The page's own resources, copied from the page tree where it inherits them.
        QPDFObjectHandle resources = page.getAttribute("/Resources", true);
        if (!resources.isDictionary()) {
            resources = QPDFObjectHandle::newDictionary();
            page.getObjectHandle().replaceKey("/Resources", resources);
        }
        if (!resources.getKey("/XObject").isDictionary()) resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
        QPDFObjectHandle objects = resources.getKey("/XObject");
        QPDFObjectHandle rotate = page.getObjectHandle().getKey("/Rotate");
        for (auto widget : widgets) {
            const std::string name = "/FerolinField" + std::to_string(++drawn);
            const std::string drawing = widget.getPageContentForAppearance(
                name, rotate.isInteger() ? static_cast<int>(rotate.getIntValue()) : 0, 0, an_invisible | an_hidden);
            if (!drawing.empty()) {
                objects.replaceKey(name, widget.getAppearanceStream("/N"));
                content += drawing;
            }
            flattened.insert(widget.getObjectHandle().getObjGen());
        }
        QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
        QPDFObjectHandle kept = QPDFObjectHandle::newArray();
        for (auto& annotation : annotations.aitems())
            if (!annotation.isIndirect() || !flattened.count(annotation.getObjGen())) kept.appendItem(annotation);
        page.getObjectHandle().replaceKey("/Annots", kept);
        if (!content.empty()) page.addPageContents(QPDFObjectHandle::newStream(&pdf, "q\n" + content + "Q\n"), false);
    }
    pdf.getRoot().removeKey("/AcroForm");
}

// After writing: the written form must hold every value given (or, flattened, show its text).
OutputCheck values_check(const std::map<std::string, std::string>& wanted, bool flattened) {
    return [wanted, flattened](const std::string& written) {
        if (flattened) {
            const Form form = read_form(written);
            if (!form.fields.empty())
                throw FileWriteError("Die Felder konnten nicht in die Seiten übernommen werden. Es wurde nichts gespeichert.");
            return;
        }
        const Form form = read_form(written);
        for (const auto& [name, value] : wanted) {
            const auto found = std::find_if(form.fields.begin(), form.fields.end(),
                                            [&](const FormField& field) { return field.full_name == name; });
            if (found == form.fields.end() || (found->value != value && offered_value(*found, value) != found->value))
                throw FileWriteError("Der Wert des Feldes " + quoted(name) +
                                     " stand nach dem Schreiben nicht in der Datei. Es wurde nichts gespeichert.");
        }
    };
}

}  // namespace

Form read_form(const std::string& path) {
    auto pdf = open_unprotected_pdf(path);
    pages_of(*pdf, path);
    return reading(path, [&] { return form_of(*pdf, document_fields(*pdf, path)); });
}

std::string form_summary(const Form& form) {
    if (form.xfa_only) return XFA_ONLY;
    if (form.fields.empty()) return NO_FORM;
    const auto required = std::count_if(form.fields.begin(), form.fields.end(),
                                        [](const FormField& field) { return field.required; });
    std::string summary = "Formular mit " + std::to_string(form.fields.size()) +
                          (form.fields.size() == 1 ? " Feld" : " Feldern");
    if (required == 1) summary += ", davon 1 Pflichtfeld";
    if (required > 1) summary += ", davon " + std::to_string(required) + " Pflichtfelder";
    return summary;
}

bool changeable(const FormField& field) {
    return !field.read_only && !field.computed;
}

std::string spoken_field_name(const FormField& field) {
    std::string name = shown_plainly(field.label);
    if (field.required) name += ", Pflichtfeld";
    if (!changeable(field)) name += ", nur lesbar";
    return name;
}

const char* kind_word(FieldKind kind) {
    switch (kind) {
    case FieldKind::text: return "Textfeld";
    case FieldKind::check_box: return "Kontrollkästchen";
    case FieldKind::radio: return "Optionsgruppe";
    case FieldKind::list: return "Liste";
    case FieldKind::combo: return "Auswahlfeld";
    }
    return "";
}

std::string form_listing(const Form& form) {
    std::ostringstream lines;
    for (const FormField& field : form.fields) {
        std::vector<std::string> flags;
        if (field.required) flags.push_back("Pflichtfeld");
        if (field.read_only) flags.push_back("nur lesbar");
        if (field.computed) flags.push_back("berechnet");
        if (field.multiline) flags.push_back("mehrzeilig");
        if (field.password) flags.push_back("Passwort");
        if (field.comb) flags.push_back("Kammfeld");
        if (field.max_length > 0) flags.push_back("höchstens " + std::to_string(field.max_length) + " Zeichen");
        if (!field.options.empty()) flags.push_back("Werte: " + shown_plainly(option_list(field)));
        std::string flag_text;
        for (const auto& flag : flags) flag_text += (flag_text.empty() ? "" : ", ") + flag;
        lines << field.number << "\t" << kind_word(field.kind) << "\t" << shown_plainly(field.label)
              << (field.label == field.full_name ? "" : " (" + shown_plainly(field.full_name) + ")") << "\t"
              << (field.password ? std::string(field.value.empty() ? "" : "****") : shown_plainly(shown_value(field)))
              << "\t"
              << flag_text << "\tSeite " << field.page << "\n";
    }
    return lines.str();
}

std::vector<FieldValue> parse_value_lines(const std::string& text) {
    std::vector<FieldValue> values;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        if (line.empty() || line[0] == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos || equals == 0)
            throw InvalidInputError("Zeile " + std::to_string(number) +
                                    " hat nicht die Form NAME=WERT: " + quoted(shown_plainly(line)));
        values.push_back({line.substr(0, equals), line.substr(equals + 1)});
    }
    return values;
}

std::vector<FieldValue> read_value_file(const std::string& path) {
    constexpr std::uintmax_t LARGEST = 16 << 20;
    std::string text;
    reading(path, [&] {
        require_regular_input(path);
        std::ifstream file(native_path(path), std::ios::binary);
        if (!file) throw FileReadError("Die Datei " + quoted_name(path) + " konnte nicht geöffnet werden.");
        text.resize(LARGEST + 1);
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(file.gcount()));
    });
    if (text.size() > LARGEST)
        throw InvalidInputError("Die Wertedatei " + quoted_name(path) + " ist zu groß (mehr als 16 MB).");
    try {
        return parse_value_lines(text);
    } catch (const InvalidInputError& error) {
        throw InvalidInputError("Die Wertedatei " + quoted_name(path) + " ist fehlerhaft: " + error.what());
    }
}

const FormField& find_field(const Form& form, const std::string& name) {
    for (const FormField& field : form.fields)
        if (field.full_name == name) return field;
    if (all_digits(name) && name.size() < 9) {
        const int number = std::stoi(name);
        if (number >= 1 && number <= static_cast<int>(form.fields.size())) return form.fields[number - 1];
    }
    throw InvalidInputError("Das Formular hat kein Feld " + quoted(shown_plainly(name)) +
                            ". Die Namen und Nummern der Felder nennt „ferolin-cli form-fields“.");
}

void check_value(const FormField& field, const std::string& value) {
    const std::string named = "Das Feld " + quoted(shown_plainly(field.label));
    if (field.computed)
        throw InvalidInputError(named + " wird vom Formular selbst berechnet und kann nicht geändert werden.");
    if (field.read_only) throw InvalidInputError(named + " ist nur lesbar und kann nicht geändert werden.");
    const std::vector<char32_t> letters = code_points(value);
    switch (field.kind) {
    case FieldKind::check_box:
        if (value != CHECKED && value != UNCHECKED)
            throw InvalidInputError(named + " ist ein Kontrollkästchen: bitte „an“ oder „aus“ angeben.");
        return;
    case FieldKind::radio:
        if (!value.empty() && !offered_value(field, value))
            throw InvalidInputError(named + " bietet " + quoted(shown_plainly(value)) +
                                    " nicht an. Möglich sind: " + option_list(field) + ".");
        return;
    case FieldKind::list:
    case FieldKind::combo:
        if (!value.empty() && !field.editable && !offered_value(field, value))
            throw InvalidInputError(named + " bietet " + quoted(shown_plainly(value)) +
                                    " nicht an. Möglich sind: " + option_list(field) + ".");
        break;
    case FieldKind::text:
        if (field.max_length > 0 && static_cast<int>(letters.size()) > field.max_length)
            throw InvalidInputError(named + " nimmt höchstens " + std::to_string(field.max_length) + " Zeichen auf, " +
                                    "eingegeben sind " + std::to_string(letters.size()) + ".");
        if (!field.multiline && value.find_first_of("\r\n") != std::string::npos)
            throw InvalidInputError(named + " ist einzeilig: bitte den Wert ohne Zeilenumbruch eingeben.");
        break;
    }
    // What the field will show: a list shows the text of the option chosen.
    std::string shown = value;
    if (const auto offered = offered_value(field, value))
        for (const FieldOption& option : field.options)
            if (option.value == *offered && !option.shown.empty()) shown = option.shown;
    std::vector<char32_t> drawn;
    for (char32_t letter : code_points(shown))
        if (letter != '\n' && letter != '\r') drawn.push_back(letter);
    const auto missing = beyond_win_ansi(drawn);
    if (!missing.empty())
        throw InvalidInputError(named + " kann diese Zeichen nicht darstellen: " + name_letters(missing) +
                                (shown == value ? ". Bitte geben Sie den Wert ohne sie ein."
                                                : ". Bitte wählen Sie einen anderen Eintrag."));
    for (char32_t letter : drawn)
        if (letter < 0x20 || letter == 0x7f)
            throw InvalidInputError(named + " kann keine Steuerzeichen aufnehmen.");
}

std::vector<std::string> empty_required_fields(const Form& form, const std::vector<FieldValue>& values) {
    std::map<int, std::string> final_values;
    for (const FormField& field : form.fields) final_values[field.number] = field.value;
    for (const FieldValue& value : values) {
        try {
            final_values[find_field(form, value.field).number] = value.value;
        } catch (const InvalidInputError&) {
            // Refused when the form is filled.
        }
    }
    std::vector<std::string> empty;
    for (const FormField& field : form.fields) {
        const std::string& value = final_values[field.number];
        if (field.required && (value.empty() || value == UNCHECKED)) empty.push_back(shown_plainly(field.label));
    }
    return empty;
}

int fill_form(const std::string& input_path, const std::string& output_path, const std::vector<FieldValue>& values,
              FillOptions options, Job* job) {
    const bool flatten = options.flatten;
    auto pdf = open_unprotected_pdf(input_path);
    pages_of(*pdf, input_path);
    std::vector<DocumentField> fields = reading(input_path, [&] { return document_fields(*pdf, input_path); });
    const Form form = form_of(*pdf, fields);
    if (form.xfa_only) throw InvalidInputError(std::string(XFA_ONLY) + ".");
    if (form.fields.empty()) throw InvalidInputError(NO_FORM);
    if (values.empty() && !flatten) throw InvalidInputError("Bitte mindestens einen Feldwert angeben.");
    if (form.signed_form && !options.signature_may_break)
        throw InvalidInputError(std::string(SIGNATURE_WILL_BREAK) + " Es wurde nichts gespeichert.");
    // Every value is checked before anything changes.
    std::map<int, std::string> chosen;
    for (const FieldValue& value : values) {
        const FormField& field = find_field(form, value.field);
        check_value(field, value.value);
        chosen[field.number] = value.value;
    }
    std::map<std::string, std::string> wanted;
    reading(input_path, [&] {
        QPDFObjectHandle font = appearance_font(*pdf);
        for (const auto& [number, value] : chosen) {
            DocumentField& field = fields[number - 1];
            set_value(*pdf, font, field, value);
            wanted[field.field.full_name] = value;
        }
        // A form kept also as XFA would show its old values in viewers that read the XFA.
        QPDFObjectHandle acro_form = pdf->getRoot().getKey("/AcroForm");
        if (acro_form.isDictionary()) acro_form.removeKey("/XFA");
        if (flatten) {
            std::set<int> changed;
            for (const auto& [number, value] : chosen) changed.insert(number);
            draw_missing_appearances(*pdf, font, fields, changed);
            flatten_form(*pdf);
        }
    });
    write_pdf(*pdf, output_path, nullptr, "", values_check(wanted, flatten), job);
    return static_cast<int>(chosen.size());
}

}  // namespace ferolin

namespace ferolin {

std::string fill_status(int filled, bool flattened, const std::string& output_path) {
    return "Erfolg: " + std::to_string(filled) + (filled == 1 ? " Feld" : " Felder") + " ausgefüllt" +
           (flattened ? ", Formular abgeschlossen" : "") + " und gespeichert unter " + output_path;
}

}  // namespace ferolin

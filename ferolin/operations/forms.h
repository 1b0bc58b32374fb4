// Filling in PDF forms: the fields of a form in reading order, named as a user knows them, and
// the form saved with new values that every viewer shows.
#pragma once

#include <string>
#include <vector>

#include "ferolin/base/job.h"

namespace ferolin {

enum class FieldKind { text, check_box, radio, list, combo };

// One choice of a radio group or a list: the value the form stores, and the text a user reads.
struct FieldOption {
    std::string value;
    std::string shown;
};

inline constexpr const char* CHECKED = "an";
inline constexpr const char* UNCHECKED = "aus";

struct FormField {
    int number = 0;          // its place in reading order, from 1
    std::string full_name;   // "Antrag.Name"
    FieldKind kind = FieldKind::text;
    std::string label;       // its description for users, else the text printed beside it, else its name
    std::string value;       // text; "an"/"aus" for a check box; the chosen option's value
    std::vector<FieldOption> options;
    bool required = false;
    bool read_only = false;
    bool computed = false;   // a script computes its value
    bool multiline = false;
    bool password = false;
    bool comb = false;
    bool editable = false;   // a combo box that takes any text
    int max_length = 0;      // 0: any length
    int page = 0;            // where its first widget is, from 1
};

struct Form {
    std::vector<FormField> fields;  // in reading order
    bool xfa_only = false;          // the form exists only as XFA, which Ferolin cannot fill
    bool signed_form = false;       // it carries a digital signature
};

inline constexpr const char* NO_FORM = "Die Datei enthält kein ausfüllbares Formular.";
inline constexpr const char* XFA_ONLY =
    "Dieses Formular ist in einem Format gespeichert, das Ferolin nicht ausfüllen kann (XFA)";

// The fields of the form in `path`, in reading order: the page's tab order where it sets one,
// else the order of the document's structure, else top to bottom and left to right, page by page.
Form read_form(const std::string& path);

// "Formular mit 14 Feldern, davon 3 Pflichtfelder", or why there is nothing to fill.
std::string form_summary(const Form& form);
// The name a screen reader says: the label with "Pflichtfeld" and "nur lesbar" where they hold.
std::string spoken_field_name(const FormField& field);
// Whether the user may change the field's value.
bool changeable(const FormField& field);
// "Feldart" as a word: "Textfeld", "Kontrollkästchen", …
const char* kind_word(FieldKind kind);
// One line per field: number, kind, name, value, flags, page; control characters shown plainly.
std::string form_listing(const Form& form);

// A value for a field named by its full name or its number.
struct FieldValue {
    std::string field;
    std::string value;
};
// "NAME=WERT" lines (UTF-8); empty lines and lines starting with "#" are skipped.
std::vector<FieldValue> parse_value_lines(const std::string& text);
// The lines of the file at `path`.
std::vector<FieldValue> read_value_file(const std::string& path);
// The field that `name` names (full name, or number as form_listing() shows it); throws
// InvalidInputError when none does.
const FormField& find_field(const Form& form, const std::string& name);
// Throws InvalidInputError, naming the field, for a value it cannot take: a read-only or
// computed field, text over its maximum length, a choice not offered, a letter its font lacks.
void check_value(const FormField& field, const std::string& value);
// The labels of the required fields that stay empty with `values`.
std::vector<std::string> empty_required_fields(const Form& form, const std::vector<FieldValue>& values);

inline constexpr const char* SIGNATURE_WILL_BREAK =
    "Das Formular ist digital signiert. Nach dem Speichern ist die Signatur nicht mehr gültig.";

struct FillOptions {
    bool flatten = false;              // the fields become part of the page content; the form ends
    bool signature_may_break = false;  // a signed form is saved although its signature will not hold
};

// Writes the form in `input_path` to `output_path` with `values` (checked first: nothing is
// written when one is refused) and appearances for them; the other values and everything else
// the file held stay. A signed form is refused unless its signature may break. Returns how many
// fields were given values.
int fill_form(const std::string& input_path, const std::string& output_path, const std::vector<FieldValue>& values,
              FillOptions options = {}, Job* job = nullptr);
// "Erfolg: 3 Felder ausgefüllt und gespeichert unter …".
std::string fill_status(int filled, bool flattened, const std::string& output_path);

}  // namespace ferolin

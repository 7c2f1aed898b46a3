#pragma once
// Each program's facts, as the tests meet them: how this build's copy is
// started, its prompts, its pauses, what it prints on a pipe, and the inputs
// that every build of the programs must answer alike. The figures are binary32
// results: computing in binary64, or adding in another order, changes several.

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace dialogue {

// The pause's message where the programs' own console layer writes it (not
// Windows, whose command interpreter has its own): English, and Portuguese
// for a Portuguese locale. A line break follows once the key is read.
inline const std::string pause_message = "Press any key to continue . . . ";
inline const std::string portuguese_pause_message = "Pressione qualquer tecla para continuar. . . ";

// Each language the pause speaks, by its two-letter tag, the programs' own
// first, as the console layer's table (console/posix/commands.cpp) has them.
struct PauseLanguage {
    const char *tag;
    std::string message;
};
inline const std::vector<PauseLanguage> pause_languages = {
    {"en", pause_message},
    {"pt", portuguese_pause_message},
};

// Where the Windows build differs from the native one on a pipe: the C runtime
// writes the title's line break as CRLF (text mode), and the pause's message is
// cmd.exe's own, with no line break after it when input is not a console.
inline const std::string windows_line_break = "\r\n";
inline const std::string windows_pause_message = "Press any key to continue... ";

// grade-average's verdicts, right after its figures.
inline const std::string pass_verdict = "Aprovado";
inline const std::string fail_verdict = "Reprovado";
// The least mean that passes: the cases around it are worked out from it.
inline constexpr float pass_mark = 7.0f;

// What a UTF-8 terminal is sent for the programs' Windows-1252 letters.
inline std::string as_utf8(std::string text)
{
    for (const auto &[latin, utf8] : {std::pair{'\xFA', "\xC3\xBA"}, std::pair{'\xE9', "\xC3\xA9"}})
        for (std::size_t at = text.find(latin); at != std::string::npos; at = text.find(latin, at + 2))
            text.replace(at, 1, utf8);
    return text;
}

struct Case {
    const char *name;
    std::string input;
    std::string figures_and_verdict; // what follows the result label (add-two gives no verdict)
};

// Reports a case by its name, not its bytes.
inline void PrintTo(const Case &named, std::ostream *out)
{
    *out << named.name;
}

inline const std::vector<Case> grade_average_cases = {
    {"pass_mark_exactly", "6\n7\n8\n", "7.00" + pass_verdict},
    {"fails_below_the_mark", "10\n10\n0\n", "6.67" + fail_verdict},
    {"verdict_on_the_mean_not_its_print", "6.99\n7\n7\n", "7.00" + fail_verdict},
    {"just_above_the_mark", "6.98\n7\n7.03\n", "7.00" + pass_verdict},
    {"binary32_sum_in_order", "16777216\n1\n1\n", "5592405.50" + pass_verdict},
    {"binary32_sum_rounds_up_to_a_pass", "7\n7\n6.9999995\n", "7.00" + pass_verdict},
    {"binary32_mean_widened_for_print", "22\n0\n0\n", "7.33" + pass_verdict},
    // A true division: multiplying by a rounded third would give 0.075000003 and print 0.08.
    {"binary32_division_not_a_multiply", "0.225\n0\n0\n", "0.07" + fail_verdict},
    // Divided as multiplied by 1/3 (a reciprocal-math build): 100000006944061726476491472742798852096.00.
    {"binary32_mean_divides_by_three", "1e38 1e38 1e38\n", "99999996802856924650656260769173209088.00" + pass_verdict},
    {"negative_numbers", "-1\n0\n1\n", "0.00" + fail_verdict},
    {"exponent_and_sign", "+1e1\n-2.5E0\n1.25e+1\n", "6.67" + fail_verdict},
    {"all_numbers_on_one_line", "6 7 8\n", "7.00" + pass_verdict},
    {"blank_lines_are_skipped", "\n\n6\n\n\n7\n\n8\n", "7.00" + pass_verdict},
    {"tabs_and_crlf_lines", "\t6\r\n7\r\n\t 8\r\n", "7.00" + pass_verdict},
    {"comma_stops_the_reads", "7,5\n", "2.33" + fail_verdict},
    {"letters_at_the_first_number", "abc\n1\n2\n", "0.00" + fail_verdict},
    {"letters_after_the_first_number", "9\nx\n9\n", "3.00" + fail_verdict},
    {"end_of_input_at_once", "", "0.00" + fail_verdict},
    {"end_of_input_after_two_numbers", "21\n21", "14.00" + pass_verdict},
    // Read whole: cut after eight characters it would be 1234567, then .5 and 1 (411522.84).
    {"first_number_of_nine_characters", "1234567.5\n1\n1.5\n", "411523.34" + pass_verdict},
};

inline const std::vector<Case> add_two_cases = {
    {"plain_sum", "1.5\n2.25\n", "3.75"},
    {"binary32_point_one_plus_point_two", "0.1\n0.2\n", "0.30"},
    {"binary32_cannot_hold_16777217", "16777216\n1\n", "16777216.00"},
    {"binary32_nearest_2_675_lies_below", "2.675\n0\n", "2.67"},
    {"negative_plus_positive", "-1\n1\n", "0.00"},
    {"large_sum", "123456.78\n0.01\n", "123456.79"},
    {"both_numbers_on_one_line", "1.5 2.25\n", "3.75"},
    {"blank_lines_are_skipped", "\n\n1.5\n\n2.25\n", "3.75"},
    {"comma_stops_the_reads", "1,5\n", "1.00"},
    {"letters_at_the_first_number", "abc\n2\n", "0.00"},
    {"letters_at_the_second_number", "2\nabc\n", "2.00"},
    // The failed read leaves B at +0, and -0 + +0 is +0.
    {"negative_zero_then_letters", "-0\nabc\n", "0.00"},
    {"end_of_input_at_once", "", "0.00"},
    // Read whole: cut after eight characters it would be 123456.7, then 5 (123461.70).
    {"first_number_of_nine_characters", "123456.75\n0.25\n", "123457.00"},
};

struct Prompt {
    std::string text;
    std::string number; // a plain number typed at it
};

struct Program {
    const char *name;  // as installed
    const char *path;  // this build's copy, as the tests start it (nullptr where they start another)
    std::string title; // the line before the first prompt; empty: none
    std::vector<Prompt> prompts;
    std::string result_label;              // what stands before the figures
    std::string plain_figures_and_verdict; // what follows the label for the plain numbers
    int pauses;
    const std::vector<Case> *cases; // the inputs every build must answer alike

    // The plain numbers on one line, as a person may type them.
    std::string one_line_input() const
    {
        std::string line;
        for (const Prompt &prompt : prompts)
            line += (line.empty() ? "" : " ") + prompt.number;
        return line;
    }
    // What the program writes for the plain numbers, after the last prompt.
    std::string result() const { return result_label + plain_figures_and_verdict; }
    // The prompts of a piped run, standing together (the numbers are not
    // echoed), up to the figures.
    std::string piped_prompts() const
    {
        std::string text;
        for (const Prompt &prompt : prompts)
            text += prompt.text;
        return text + result_label;
    }
    // The whole output of a piped run with this answer. The title's line break
    // and what each pause writes are the parts that differ between platforms.
    std::string piped_output(const std::string &figures_and_verdict,
                             const std::string &pause_output = pause_message + "\n",
                             const std::string &line_break = "\n") const
    {
        std::string output = title.empty() ? "" : title + line_break;
        output += piped_prompts() + figures_and_verdict;
        for (int pause = 0; pause < pauses; ++pause)
            output += pause_output;
        return output;
    }
};

inline void PrintTo(const Program &program, std::ostream *out)
{
    *out << program.name;
}

#ifdef GRADE_AVERAGE_PATH
#define DIALOGUE_GRADE_AVERAGE_PATH GRADE_AVERAGE_PATH
#else
#define DIALOGUE_GRADE_AVERAGE_PATH nullptr
#endif
#ifdef ADD_TWO_PATH
#define DIALOGUE_ADD_TWO_PATH ADD_TWO_PATH
#else
#define DIALOGUE_ADD_TWO_PATH nullptr
#endif

inline const Program grade_average = {
    "grade-average",
    DIALOGUE_GRADE_AVERAGE_PATH,
    "Programa que Calcula a Media de 3 Numeros",
    {{"Informe o Primeiro Numero = ", "6"},
     {"Informe o Segundo N\xFAmero = ", "7"},
     {"Informe o Terceiro Numero = ", "8"}},
    "A media eh = ",
    "7.00" + pass_verdict,
    1,
    &grade_average_cases,
};

inline const Program add_two = {
    "add-two",
    DIALOGUE_ADD_TWO_PATH,
    "",
    {{"Informe o Valor de A.", "1.5"}, {"Informe o Valor de B", "2.25"}},
    "A soma \xE9 =  ",
    "3.75",
    2,
    &add_two_cases,
};

inline const std::vector<Program> programs = {grade_average, add_two};

// A case of a program's table, by its name.
inline const Case &case_named(const Program &program, const std::string &name)
{
    for (const Case &each : *program.cases)
        if (each.name == name)
            return each;
    throw std::out_of_range("no case " + name + " for " + program.name);
}

// Each program with each of the given cases, and each with its own cases.
inline std::vector<std::tuple<Program, Case>> cases_of(const Program &program, const std::vector<Case> &cases)
{
    std::vector<std::tuple<Program, Case>> pairs;
    for (const Case &each : cases)
        pairs.emplace_back(program, each);
    return pairs;
}

inline std::vector<std::tuple<Program, Case>> every_case()
{
    std::vector<std::tuple<Program, Case>> pairs;
    for (const Program &program : programs)
        for (const auto &pair : cases_of(program, *program.cases))
            pairs.push_back(pair);
    return pairs;
}

// Names parameterised tests after their parameter's name, or the names of the
// parameters they combine: grade_average_letter.
struct CaseName {
    template <class Param> static std::string name_of(const Param &param)
    {
        std::string name = param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    }
    template <class... Params> static std::string name_of(const std::tuple<Params...> &params)
    {
        return std::apply([](const auto &...each) { return join({name_of(each)...}); }, params);
    }
    static std::string join(const std::vector<std::string> &names)
    {
        std::string joined;
        for (const std::string &name : names)
            joined += (joined.empty() ? "" : "_") + name;
        return joined;
    }
    template <class TestParamInfo> std::string operator()(const TestParamInfo &test) const
    {
        return name_of(test.param);
    }
};

} // namespace dialogue

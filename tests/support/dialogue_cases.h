#pragma once
// What the two dialogues print on a pipe, and the inputs that every build of the
// programs must answer alike. The figures are binary32 results: computing in
// binary64, or adding in another order, changes several of them.

#include <ostream>
#include <string>
#include <vector>

namespace dialogue {

inline const std::string grade_average_title = "Programa que Calcula a Media de 3 Numeros";
// On a pipe the typed numbers are not echoed, so the prompts and the result stand together.
inline const std::string grade_average_prompts = "Informe o Primeiro Numero = "
                                                 "Informe o Segundo N\xFA"
                                                 "mero = "
                                                 "Informe o Terceiro Numero = "
                                                 "A media eh = ";
inline const std::string add_two_prompts = "Informe o Valor de A."
                                           "Informe o Valor de B"
                                           "A soma \xE9 =  ";

// The whole output of a piped run. The line break after the title and the pause
// message (with whatever follows it) are the parts that differ between platforms.
inline std::string grade_average_output(const std::string &figures, const std::string &line_break,
                                        const std::string &pause)
{
    return grade_average_title + line_break + grade_average_prompts + figures + pause;
}

inline std::string add_two_output(const std::string &figures, const std::string &pause)
{
    return add_two_prompts + figures + pause + pause;
}

struct Case {
    const char *name;
    std::string input;
    std::string figures; // what follows the prompts: the result, and the verdict
};

// Reports a case by its name, not its bytes.
inline void PrintTo(const Case &named, std::ostream *out)
{
    *out << named.name;
}

// Names parameterised tests after their case.
struct CaseName {
    template <class TestParamInfo> std::string operator()(const TestParamInfo &test) const { return test.param.name; }
};

inline const std::vector<Case> grade_average_cases = {
    {"pass_mark_exactly", "6\n7\n8\n", "7.00Aprovado"},
    {"fails_below_the_mark", "10\n10\n0\n", "6.67Reprovado"},
    {"verdict_on_the_mean_not_its_print", "6.99\n7\n7\n", "7.00Reprovado"},
    {"just_above_the_mark", "6.98\n7\n7.03\n", "7.00Aprovado"},
    {"binary32_sum_in_order", "16777216\n1\n1\n", "5592405.50Aprovado"},
    {"binary32_total_rounds_up_to_21", "7\n7\n6.9999995\n", "7.00Aprovado"},
    {"binary32_mean_widened_for_print", "22\n0\n0\n", "7.33Aprovado"},
    // A true division: multiplying by a rounded third would give 0.075000003 and print 0.08.
    {"binary32_division_not_a_multiply", "0.225\n0\n0\n", "0.07Reprovado"},
    // Divided as multiplied by 1/3 (a reciprocal-math build): 100000006944061726476491472742798852096.00.
    {"binary32_mean_divides_by_three", "1e38 1e38 1e38\n", "99999996802856924650656260769173209088.00Aprovado"},
    {"negative_numbers", "-1\n0\n1\n", "0.00Reprovado"},
    {"exponent_and_sign", "+1e1\n-2.5E0\n1.25e+1\n", "6.67Reprovado"},
    {"all_numbers_on_one_line", "6 7 8\n", "7.00Aprovado"},
    {"blank_lines_are_skipped", "\n\n6\n\n\n7\n\n8\n", "7.00Aprovado"},
    {"tabs_and_crlf_lines", "\t6\r\n7\r\n\t 8\r\n", "7.00Aprovado"},
    {"comma_stops_the_reads", "7,5\n", "2.33Reprovado"},
    {"letters_at_the_first_number", "abc\n1\n2\n", "0.00Reprovado"},
    {"letters_after_the_first_number", "9\nx\n9\n", "3.00Reprovado"},
    {"end_of_input_at_once", "", "0.00Reprovado"},
    {"end_of_input_after_two_numbers", "21\n21", "14.00Aprovado"},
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
    {"end_of_input_at_once", "", "0.00"},
};

} // namespace dialogue

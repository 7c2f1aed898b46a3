#include "console.h"

#include <cstdio>

int main(int, char **)
{
    // A failed read leaves its operand untouched: start from a defined 0.
    float a = 0.0f;
    float b = 0.0f;

    std::printf("Informe o Valor de A.");
    std::fflush(stdout);
    std::scanf("%f", &a);
    std::printf("Informe o Valor de B");
    std::fflush(stdout);
    std::scanf("%f", &b);

    const float sum = a + b;
    std::printf("A soma \xE9 =  %.2f", static_cast<double>(sum));

    run_console_command("pause");
    run_console_command("cls");
    run_console_command("pause");
    return 0;
}

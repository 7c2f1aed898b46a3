#include "console.h"

#include <cstdio>

int main(int, char **)
{
    // A failed read leaves its operand untouched: start from a defined 0.
    float first = 0.0f;
    float second = 0.0f;
    float third = 0.0f;

    run_console_command("color e");
    run_console_command("cls");
    std::puts("Programa que Calcula a Media de 3 Numeros");

    std::printf("Informe o Primeiro Numero = ");
    std::fflush(stdout);
    std::scanf("%f", &first);
    std::printf("Informe o Segundo N\xFA"
                "mero = ");
    std::fflush(stdout);
    std::scanf("%f", &second);
    std::printf("Informe o Terceiro Numero = ");
    std::fflush(stdout);
    std::scanf("%f", &third);

    // binary32 at every step, in this order: the figures depend on it.
    const float mean = (first + second + third) / 3.0f;
    std::printf("A media eh = %.2f", static_cast<double>(mean));
    // On the mean itself, not on its print; NaN fails.
    if (mean >= 7.0f)
        std::printf("Aprovado");
    else
        std::printf("Reprovado");

    run_console_command("pause");
    return 0;
}

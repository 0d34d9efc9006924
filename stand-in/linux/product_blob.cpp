// The product binary, carried byte for byte inside the installer.

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".globl quibrel_standin_product_begin\n"
    ".hidden quibrel_standin_product_begin\n"
    "quibrel_standin_product_begin:\n"
    ".incbin \"" QUIBREL_STANDIN_PRODUCT_PATH "\"\n"
    ".globl quibrel_standin_product_end\n"
    ".hidden quibrel_standin_product_end\n"
    "quibrel_standin_product_end:\n"
    ".previous\n");

; REGS.COM: what a game sees after a mode set through INT 10h. For each call
; (AX=0013h, 0012h, 0003h, 4F02h with BX=0101h and 0103h) the program sets
; every register and the flags to known values, interrupts enabled, calls
; INT 10h, and prints one line of what came back:
;   "0013: AX=.... BX=.... CX=.... DX=.... SI=.... DI=.... BP=.... DS=+0000
;    ES=+0001 FL=.... IF=1"
; (DS and ES relative to the program's segment, FL the arithmetic, trap,
; interrupt and direction flags). Run with and without LOWTSR, the lines
; must agree, and IF must be 1.
        cpu     8086
        org     100h

FLAGS_SHOWN     equ     0FD5h           ; OF DF IF TF SF ZF AF PF CF
FLAGS_GIVEN     equ     0ED5h           ; all of them but the trap flag

start:  cld
        mov     si, calls
.next:  lodsw
        or      ax, ax
        jz      .done
        mov     [call_ax], ax
        lodsw
        mov     [call_bx], ax
        push    si
        call    probe
        pop     si
        jmp     short .next
.done:  mov     ax, 0003h
        int     10h
        mov     ax, 4C00h
        int     21h

probe:  mov     [saved_sp], sp
        mov     ax, cs
        inc     ax
        mov     es, ax                  ; ES: one paragraph up
        mov     ax, FLAGS_GIVEN
        push    ax
        mov     bx, [call_bx]
        mov     cx, 4321h
        mov     dx, 8765h
        mov     si, 2468h
        mov     di, 369Ch
        mov     bp, 1357h
        mov     ax, [call_ax]
        popf
        int     10h
        pushf
        mov     [cs:r_ax], ax
        mov     [cs:r_bx], bx
        mov     [cs:r_cx], cx
        mov     [cs:r_dx], dx
        mov     [cs:r_si], si
        mov     [cs:r_di], di
        mov     [cs:r_bp], bp
        mov     [cs:r_ds], ds
        mov     [cs:r_es], es
        pop     ax
        mov     [cs:r_fl], ax
        cli
        mov     ax, cs
        mov     ds, ax
        mov     ss, ax
        mov     sp, [saved_sp]
        sti
        push    cs
        pop     es
        cld

        mov     ax, [call_ax]
        call    print_hex
        call    say
        db      ': AX=', 0
        mov     ax, [r_ax]
        call    print_hex
        call    say
        db      ' BX=', 0
        mov     ax, [r_bx]
        call    print_hex
        call    say
        db      ' CX=', 0
        mov     ax, [r_cx]
        call    print_hex
        call    say
        db      ' DX=', 0
        mov     ax, [r_dx]
        call    print_hex
        call    say
        db      ' SI=', 0
        mov     ax, [r_si]
        call    print_hex
        call    say
        db      ' DI=', 0
        mov     ax, [r_di]
        call    print_hex
        call    say
        db      ' BP=', 0
        mov     ax, [r_bp]
        call    print_hex
        call    say
        db      ' DS=+', 0
        mov     ax, [r_ds]
        mov     bx, cs
        sub     ax, bx
        call    print_hex
        call    say
        db      ' ES=+', 0
        mov     ax, [r_es]
        mov     bx, cs
        sub     ax, bx
        call    print_hex
        call    say
        db      ' FL=', 0
        mov     ax, [r_fl]
        and     ax, FLAGS_SHOWN
        call    print_hex
        call    say
        db      ' IF=', 0
        mov     ax, [r_fl]
        mov     cl, 9
        shr     ax, cl
        and     ax, 1
        call    print_dec
        call    newline
        ret

%include "print.inc"

calls:  dw      0013h, 0
        dw      0012h, 0
        dw      0003h, 0
        dw      4F02h, 0101h
        dw      4F02h, 0103h
        dw      0, 0
call_ax:        dw      0
call_bx:        dw      0
saved_sp:       dw      0
r_ax:   dw      0
r_bx:   dw      0
r_cx:   dw      0
r_dx:   dw      0
r_si:   dw      0
r_di:   dw      0
r_bp:   dw      0
r_ds:   dw      0
r_es:   dw      0
r_fl:   dw      0
